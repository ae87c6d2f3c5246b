// The fixed lines of a JVX reply's prologue, as the site settings of this
// build make them, for tests that compare whole replies.
#pragma once
#include <string>

#include "exchange/GWcommon.h"
#include "exchange/site_settings.h"

// The lines up to and including the opening detail line.
inline std::string jvx_prologue(const std::string& title, const std::string& what) {
  auto text = [](const char* t) { return xml_escape(t); };
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n") +
         "<!DOCTYPE jvx-model SYSTEM \"" + SITE_JVX_DTD_LOCATION + "\">\n<jvx-model>\n" +
         " <meta generator=\"" + xml_escape(SITE_JVX_GENERATOR, true) + "\" />\n" +
         " <version type=\"dump\">0.02</version>\n <title>" + title +
         "</title>\n <authors>\n  <author>\n" + "   <firstname>" + text(SITE_AUTHOR_FIRSTNAME) +
         "</firstname>\n" + "   <lastname>" + text(SITE_AUTHOR_LASTNAME) +
         "</lastname>\n   <affiliation>\n    <organization>" + text(SITE_AUTHOR_ORGANIZATION) +
         "</organization>\n    <address>\n     <line>" + text(SITE_AUTHOR_ADDRESS_LINE1) +
         "</line>\n     <line>" + text(SITE_AUTHOR_ADDRESS_LINE2) +
         "</line>\n    </address>\n   </affiliation>\n   <email>" + text(SITE_AUTHOR_EMAIL) +
         "</email>\n   <url>" + text(SITE_AUTHOR_URL) + "</url>\n  </author>\n </authors>\n" +
         " <description>\n  <abstract>Automatically Generated " + what + "</abstract>\n  <detail>\n";
}

// The lines from the closing detail line to the end of the description.
inline std::string jvx_epilogue(const std::string& keyword) {
  return "  </detail>\n  <msc2000>\n    <primary>14J99</primary>\n    <secondary>14J17</secondary>\n"
         "    <secondary>32S25</secondary>\n    <secondary>65S05</secondary>\n"
         "    <secondary>14Q10</secondary>\n  </msc2000>\n  <keywords>\n   <keyword>" +
         keyword + "</keyword>\n  </keywords>\n  <software>" + xml_escape(SITE_JVX_SOFTWARE) +
         "</software>\n </description>\n";
}
