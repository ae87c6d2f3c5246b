// The JVX validator: one table of the element kinds with their members,
// required members and attributes, and one engine that checks an element
// against its kind's entry and builds the element's member table.
#include "exchange/jvxtree.h"

#include <string_view>
#include <unordered_map>

// The words of the listing line for a value outside an attribute's list of
// allowed values, between the value and the list: the format's own words,
// which replies have always carried and peers read.
constexpr const char* JVX_OUTSIDE_LIST = ") not in specification (";

namespace {

// A member kind of an element kind: a single member carries the code set
// when a second one comes; a repeated member carries `repeated`.
constexpr int repeated = 0;
// The position of a rule in its kind's list is also the index of that member's slot in
// node_specific_info::members, so new_table and member_index have to work from the same list.
struct member_rule {
  int kind;
  int second_code;
};

// A required kind has to be listed among the members of the same kind_rule too: validate uses the
// index from member_index here without testing it for -1.
struct required_rule {
  int kind;
  int code;
};

// An attribute of a kind: the values it may take (any when the list is
// empty), the text the table takes when it is absent, and the code set when
// a required attribute is absent.
struct attribute_rule {
  const char* name;
  std::vector<const char*> values;
  // Takes precedence over required_code: validate looks at the code only when there is no
  // fallback, so an attribute with both would be filled in silently.
  const char* fallback = nullptr;
  int required_code = 0;
};

// One row of the grammar. The order inside required and attributes matters when an element breaks
// several rules, because validate goes through them in order and a later error replaces an earlier
// one.
struct kind_rule {
  int kind;
  const char* name;
  std::vector<member_rule> members;
  std::vector<required_rule> required;
  std::vector<attribute_rule> attributes;
  // Set for an attribute that the list above does not name; a kind with an empty list sets it for
  // whatever attribute it is given.
  int unknown_attribute_code;
};

// Accepts any value, and an absent one leaves no text and no error, since the omitted fields keep
// their defaults.
attribute_rule plain(const char* name) { return {name, {}}; }
attribute_rule shown(const char* name) { return {name, {"show", "hide"}, "show"}; }
attribute_rule hidden(const char* name) { return {name, {"show", "hide"}, "hide"}; }
attribute_rule color_type() { return {"type", {"rgb", "rgba", "grey"}, "rgb"}; }
// The null fallback is what lets validate reach the code when the attribute is absent.
attribute_rule required_attribute(const char* name, int code) { return {name, {}, nullptr, code}; }

// Every element kind, in the order of their codes.
const std::vector<kind_rule>& kind_rules() {
  // Built once, at the first call. Row i must describe kind i + 1, because rule_of indexes by
  // kind: JVX_META is 2 and stands at index 1. A new kind therefore needs its enum value and its
  // row at matching places; a row out of order would give elements another kind's rules.
  static const std::vector<kind_rule> rules = {
      {JVX_JVX_MODEL,
       "jvx-model",
       {{JVX_META, repeated},
        {JVX_DESCRIPTION, 1001},
        {JVX_GEOMETRIES, 1002},
        {JVX_TITLE, 1003},
        {JVX_VERSION, 1004},
        {JVX_AUTHORS, 1005}},
       {{JVX_GEOMETRIES, 1006}, {JVX_TITLE, 1007}},
       {},
       1008},
      {JVX_META, "meta", {}, {}, {plain("dtd"), plain("date"), plain("generator")}, 1009},
      {JVX_VERSION, "version", {}, {}, {{"type", {"dump", "beta", "final"}, "dump"}}, 1010},
      {JVX_TITLE, "title", {}, {}, {}, 1013},
      {JVX_AUTHORS, "authors", {{JVX_AUTHOR, repeated}}, {{JVX_AUTHOR, 1014}}, {}, 1015},
      {JVX_AUTHOR,
       "author",
       {{JVX_LASTNAME, 1016},
        {JVX_URL, 1017},
        {JVX_FIRSTNAME, 1018},
        {JVX_EMAIL, 1019},
        {JVX_AFFILIATION, 1020}},
       {{JVX_LASTNAME, 1021}, {JVX_FIRSTNAME, 1022}, {JVX_EMAIL, 1023}, {JVX_AFFILIATION, 1024}},
       {},
       1025},
      {JVX_FIRSTNAME, "firstname", {}, {}, {}, 1026},
      {JVX_LASTNAME, "lastname", {}, {}, {}, 1027},
      {JVX_AFFILIATION,
       "affiliation",
       {{JVX_ORGANIZATION, 1028}, {JVX_ADDRESS, 1029}},
       {{JVX_ORGANIZATION, 1030}, {JVX_ADDRESS, 1031}},
       {},
       1032},
      {JVX_ORGANIZATION, "organization", {}, {}, {}, 1033},
      {JVX_ADDRESS, "address", {{JVX_LINE, repeated}}, {{JVX_LINE, 1034}}, {}, 1035},
      {JVX_LINE, "line", {}, {}, {}, 1036},
      {JVX_EMAIL, "email", {}, {}, {}, 1037},
      {JVX_URL, "url", {}, {}, {}, 1038},
      {JVX_DESCRIPTION,
       "description",
       {{JVX_ABSTRACT, 1039},
        {JVX_MSC2000, 1040},
        {JVX_KEYWORDS, 1041},
        {JVX_SOFTWARE, 1042},
        {JVX_DETAIL, 1043}},
       {{JVX_ABSTRACT, 1044},
        {JVX_MSC2000, 1045},
        {JVX_KEYWORDS, 1046},
        {JVX_SOFTWARE, 1047},
        {JVX_DETAIL, 1048}},
       {},
       1049},
      {JVX_ABSTRACT, "abstract", {}, {}, {}, 1050},
      {JVX_DETAIL, "detail", {}, {}, {}, 1051},
      {JVX_MSC2000,
       "msc2000",
       {{JVX_PRIMARY, 1052}, {JVX_SECONDARY, repeated}},
       {{JVX_PRIMARY, 1053}},
       {},
       1054},
      {JVX_PRIMARY, "primary", {}, {}, {}, 1055},
      {JVX_SECONDARY, "secondary", {}, {}, {}, 1056},
      {JVX_KEYWORDS, "keywords", {{JVX_KEYWORD, repeated}}, {{JVX_KEYWORD, 1057}}, {}, 1058},
      {JVX_KEYWORD, "keyword", {}, {}, {}, 1059},
      {JVX_SOFTWARE, "software", {}, {}, {}, 1060},
      {JVX_GEOMETRIES, "geometries", {{JVX_GEOMETRY, repeated}}, {{JVX_GEOMETRY, 1061}}, {}, 1062},
      {JVX_GEOMETRY,
       "geometry",
       {{JVX_LINESET, 1063},
        {JVX_BNDBOX, 1064},
        {JVX_VECTORFIELD, repeated},
        {JVX_PRIMITIVE, 1065},
        {JVX_LABELATT, 1066},
        {JVX_POINTSET, 1067},
        {JVX_MATERIAL, 1068},
        {JVX_CENTER, 1069},
        {JVX_FACESET, 1070}},
       {{JVX_LINESET, 1071}, {JVX_PRIMITIVE, 1072}, {JVX_POINTSET, 1073}, {JVX_FACESET, 1074}},
       {shown("visible"), plain("name")},
       1075},
      {JVX_POINTSET,
       "pointSet",
       {{JVX_POINTS, 1078}, {JVX_TEXTURES, 1079}, {JVX_COLORS, 1080}, {JVX_NORMALS, 1081}},
       {{JVX_POINTS, 1082}},
       {hidden("normal"), shown("point"), required_attribute("dim", 1088), hidden("normalArrow"),
        hidden("color")},
       1083},
      {JVX_LINESET,
       "lineSet",
       {{JVX_COLORS, 1093}, {JVX_NORMALS, 1094}, {JVX_LINES, 1095}},
       {{JVX_LINES, 1096}},
       {hidden("normal"), shown("line"), hidden("startArrow"), hidden("arrow"),
        hidden("normalArrow"), hidden("color")},
       1097},
      {JVX_FACESET,
       "faceSet",
       {{JVX_FACES, 1110},
        {JVX_TEXTURES, 1111},
        {JVX_EDGES, 1112},
        {JVX_BOUNDARIES, 1113},
        {JVX_COLORS, 1114},
        {JVX_COLORSBACK, 1115},
        {JVX_NEIGHBOURS, 1116},
        {JVX_NORMALS, 1117}},
       {{JVX_FACES, 1118}},
       {hidden("boundary"), hidden("normal"), hidden("colorBackLocal"), hidden("texture"),
        shown("face"), hidden("colorBackGlobal"), hidden("normalArrow"), shown("backface"),
        hidden("color"), shown("edge")},
       1119},
      {JVX_VECTORFIELD,
       "vectorField",
       {{JVX_VECTORS, 1140}, {JVX_COLORS, 1141}},
       {{JVX_VECTORS, 1142}},
       {hidden("arrow"),
        {"base", {"vertex", "element"}, "vertex"},
        hidden("material"),
        plain("name")},
       1143},
      {JVX_POINTS,
       "points",
       {{JVX_THICKNESS, 1150},
        {JVX_COLORTAG, 1151},
        {JVX_P, repeated},
        {JVX_LABELATT, 1152},
        {JVX_COLOR, 1153}},
       {},
       {plain("num")},
       1154},
      {JVX_P, "p", {}, {}, {plain("tag"), plain("name")}, 1155},
      {JVX_COLORS, "colors", {{JVX_C, repeated}}, {}, {plain("num"), color_type()}, 1156},
      {JVX_C, "c", {}, {}, {}, 1159},
      {JVX_COLORSBACK, "colorsBack", {{JVX_C, repeated}}, {}, {plain("num"), color_type()}, 1160},
      {JVX_NORMALS,
       "normals",
       {{JVX_N, repeated}, {JVX_THICKNESS, 1163}, {JVX_LENGTH, 1164}, {JVX_COLOR, 1165}},
       {},
       {plain("num")},
       1166},
      {JVX_N, "n", {}, {}, {}, 1167},
      {JVX_LINES,
       "lines",
       {{JVX_THICKNESS, 1168},
        {JVX_COLORTAG, 1169},
        {JVX_LABELATT, 1170},
        {JVX_L, repeated},
        {JVX_COLOR, 1171}},
       {},
       {plain("num")},
       1172},
      {JVX_L, "l", {}, {}, {hidden("arrow"), plain("tag"), plain("name")}, 1173},
      {JVX_FACES,
       "faces",
       {{JVX_F, repeated},
        {JVX_COLORTAG, 1176},
        {JVX_COLORBACK, 1177},
        {JVX_LABELATT, 1178},
        {JVX_COLOR, 1179}},
       {},
       {plain("num")},
       1180},
      {JVX_F, "f", {}, {}, {plain("tag"), plain("name")}, 1181},
      {JVX_EDGES,
       "edges",
       {{JVX_E, repeated},
        {JVX_THICKNESS, 1182},
        {JVX_COLORTAG, 1183},
        {JVX_LABELATT, 1184},
        {JVX_COLOR, 1185}},
       {},
       {plain("num")},
       1186},
      {JVX_E, "e", {}, {}, {plain("tag"), plain("name")}, 1187},
      {JVX_NEIGHBOURS, "neighbours", {{JVX_NB, repeated}}, {}, {plain("num")}, 1188},
      {JVX_NB, "nb", {}, {}, {}, 1189},
      {JVX_VECTORS,
       "vectors",
       {{JVX_V, repeated}, {JVX_THICKNESS, 1190}, {JVX_LENGTH, 1191}, {JVX_COLOR, 1192}},
       {},
       {plain("num")},
       1193},
      {JVX_V, "v", {}, {}, {}, 1194},
      {JVX_TEXTURES,
       "textures",
       {{JVX_T, repeated}, {JVX_IMAGE, 1195}},
       {},
       {plain("num"), required_attribute("dim", 1197), {"type", {"image"}, "image"}},
       1196},
      {JVX_T, "t", {}, {}, {}, 1200},
      {JVX_BOUNDARIES,
       "boundaries",
       {{JVX_THICKNESS, 1201}, {JVX_COLORTAG, 1202}, {JVX_LABELATT, 1203}, {JVX_COLOR, 1204}},
       {},
       {},
       1205},
      {JVX_COLOR, "color", {}, {}, {color_type()}, 1206},
      {JVX_COLORBACK, "colorBack", {}, {}, {color_type()}, 1209},
      {JVX_COLORTAG, "colorTag", {}, {}, {color_type()}, 1212},
      {JVX_PRIMITIVE,
       "primitive",
       {{JVX_CUBE, 1215}, {JVX_SPHERE, 1216}, {JVX_CYLINDER, 1217}, {JVX_CONE, 1218}},
       {{JVX_CUBE, 1219}, {JVX_SPHERE, 1220}, {JVX_CYLINDER, 1221}, {JVX_CONE, 1222}},
       {},
       1223},
      {JVX_CUBE,
       "cube",
       {{JVX_LOWERLEFT, 1224}, {JVX_UPPERRIGHT, 1225}},
       {{JVX_LOWERLEFT, 1226}, {JVX_UPPERRIGHT, 1227}},
       {},
       1228},
      {JVX_LOWERLEFT, "lowerLeft", {{JVX_P, 1229}}, {{JVX_P, 1230}}, {}, 1231},
      {JVX_UPPERRIGHT, "upperRight", {{JVX_P, 1232}}, {{JVX_P, 1233}}, {}, 1234},
      {JVX_SPHERE,
       "sphere",
       {{JVX_MIDPOINT, 1235}, {JVX_RADIUS, 1236}},
       {{JVX_MIDPOINT, 1237}, {JVX_RADIUS, 1238}},
       {},
       1239},
      {JVX_MIDPOINT, "midpoint", {{JVX_P, 1240}}, {{JVX_P, 1241}}, {}, 1242},
      {JVX_CYLINDER,
       "cylinder",
       {{JVX_BOTTOM, 1243}, {JVX_TOP, 1244}, {JVX_RADIUS, repeated}},
       {{JVX_BOTTOM, 1245}, {JVX_TOP, 1246}},
       {},
       1247},
      {JVX_BOTTOM, "bottom", {{JVX_P, 1248}}, {{JVX_P, 1249}}, {}, 1250},
      {JVX_TOP, "top", {{JVX_P, 1251}}, {{JVX_P, 1252}}, {}, 1253},
      {JVX_CONE,
       "cone",
       {{JVX_BOTTOM, 1254}, {JVX_TOP, 1255}, {JVX_RADIUS, 1256}},
       {{JVX_BOTTOM, 1257}, {JVX_TOP, 1258}, {JVX_RADIUS, 1259}},
       {},
       1260},
      {JVX_RADIUS, "radius", {}, {}, {}, 1261},
      {JVX_THICKNESS, "thickness", {}, {}, {}, 1262},
      {JVX_LENGTH, "length", {}, {}, {}, 1263},
      {JVX_BNDBOX, "bndbox", {{JVX_P, 1264}}, {{JVX_P, 1265}}, {shown("visible")}, 1266},
      {JVX_CENTER, "center", {{JVX_P, 1269}}, {{JVX_P, 1270}}, {shown("visible")}, 1271},
      {JVX_LABELATT,
       "labelAtt",
       {{JVX_YOFFSET, 1274}, {JVX_XOFFSET, 1275}},
       {},
       {{"font", {"text", "fixed", "header2", "header4", "menu"}, "text"},
        {"horAlign", {"head", "center", "tail"}, "head"},
        {"verAlign", {"top", "middle", "bottom"}, "top"},
        shown("visible")},
       1276},
      {JVX_XOFFSET, "xOffset", {}, {}, {}, 1285},
      {JVX_YOFFSET, "yOffset", {}, {}, {}, 1286},
      {JVX_MATERIAL,
       "material",
       {{JVX_AMBIENTINTENSITY, 1287},
        {JVX_DIFFUSE, 1288},
        {JVX_SHININESS, 1289},
        {JVX_EMISSIVE, 1290},
        {JVX_SPECULAR, 1291},
        {JVX_TRANSPARENCY, 1292}},
       {{JVX_AMBIENTINTENSITY, 1293},
        {JVX_DIFFUSE, 1294},
        {JVX_SHININESS, 1295},
        {JVX_EMISSIVE, 1296},
        {JVX_SPECULAR, 1297},
        {JVX_TRANSPARENCY, 1298}},
       {},
       1299},
      {JVX_AMBIENTINTENSITY, "ambientIntensity", {}, {}, {}, 1300},
      {JVX_DIFFUSE, "diffuse", {{JVX_COLOR, 1301}}, {{JVX_COLOR, 1302}}, {}, 1303},
      {JVX_EMISSIVE, "emissive", {{JVX_COLOR, 1304}}, {{JVX_COLOR, 1305}}, {}, 1306},
      {JVX_SHININESS, "shininess", {}, {}, {}, 1307},
      {JVX_SPECULAR, "specular", {}, {}, {}, 1308},
      {JVX_TRANSPARENCY, "transparency", {}, {}, {}, 1309},
      {JVX_IMAGE,
       "image",
       {{JVX_URL, 1310}},
       {{JVX_URL, 1311}},
       {{"repeat", {"no", "s", "t", "st"}, "no"}},
       1312},
  };
  return rules;
}

const kind_rule* rule_of(int kind) {
  const std::vector<kind_rule>& rules = kind_rules();
  // Kind 0, the unknown one, and numbers past the last row have no rule. With the 78 rows above,
  // kind 78 gives index 77 and kind 79 gives NULL.
  if (kind < 1 || kind > static_cast<int>(rules.size())) return nullptr;
  return &rules[kind - 1];
}

// Only for a kind that has a rule, as the result of rule_of is used untested. validate passes
// kinds it has just found in a member or required list.
const char* kind_name(int kind) { return rule_of(kind)->name; }

// The name that begins the messages of a kind.
const char* message_prefix(const kind_rule& rule) {
  // Messages about the root element spell it with an underscore, while the element name that
  // jvx_kind_of matches has a hyphen.
  return rule.kind == JVX_JVX_MODEL ? "jvx_model" : rule.name;
}

// The result serves both as index into rule.members and as slot number in a table of this kind. An
// unknown child, kind 0, gives -1 because no row lists that kind as a member.
int member_index(const kind_rule& rule, int kind) {
  for (size_t i = 0; i < rule.members.size(); ++i)
    if (rule.members[i].kind == kind) return static_cast<int>(i);
  return -1;
}

int attribute_index(const kind_rule& rule, std::string_view name) {
  // The comparison is by content and case-sensitive, so "Type" does not match "type".
  for (size_t i = 0; i < rule.attributes.size(); ++i)
    if (name == rule.attributes[i].name) return static_cast<int>(i);
  return -1;
}

// A record has room for one message and one code, so each call replaces what an earlier check
// left. The order of the checks in validate thus decides which error is reported.
void set_error(jvx_node* node, std::string msg, int code) {
  node->msg = std::move(msg);
  node->err = code;
}

bool in_list(const std::vector<const char*>& values, const std::string& value) {
  for (const char* v : values)
    if (value == v) return true;
  return false;
}

// Builds the list shown in the message for a value that is not allowed, for example
// "rgb|rgba|grey".
std::string joined(const std::vector<const char*>& values) {
  std::string text;
  for (const char* v : values) {
    if (!text.empty()) text += '|';
    text += v;
  }
  return text;
}

// Drops a table the node already had. The member elements in it are plain pointers and are not
// freed with it. The slots are sized here so that each index from member_index is valid, while
// texts stays empty until text_at needs it.
node_specific_info* new_table(jvx_node* node, const kind_rule& rule) {
  node->table = std::make_unique<node_specific_info>();
  node->table->kind = rule.kind;
  node->table->members.resize(rule.members.size());
  return node->table.get();
}

// The text slot of attribute i of the node's kind; the table and its texts
// are made at the first text.
std::optional<std::string>& text_at(jvx_node* node, const kind_rule& rule, size_t i) {
  if (!node->table) new_table(node, rule);
  std::vector<std::optional<std::string>>& texts = node->table->texts;
  // All attributes get their slot at once, the others without a text, so the index from
  // attribute_index fits from then on and the returned reference is not moved by later texts.
  if (texts.empty()) texts.resize(rule.attributes.size());
  return texts[i];
}

// The engine: checks one element against its kind's entry.
void validate(jvx_node* node) {
  // Results of an earlier run are cleared first, so a tree can be validated again after it was
  // changed.
  node->msg.reset();
  node->err = 0;
  node->type = jvx_kind_of(node->name.c_str());
  const kind_rule* rule = rule_of(node->type);
  if (rule == nullptr) {
    // The check ends here: the children of an unknown element are not visited and its attributes
    // are not looked at. The word "image" at the start is fixed text, whatever the element is
    // called.
    set_error(node, "image: bad element name " + node->name, 1000);
    return;
  }
  const char* prefix = message_prefix(*rule);
  // An element of a kind without members gets its table at its first text.
  node->table.reset();
  // Without members the pointer stays NULL. That is sound because member_index then gives -1 for
  // each child, and the rows without members have no required entries either, so neither loop
  // below uses it.
  node_specific_info* table = rule->members.empty() ? nullptr : new_table(node, *rule);

  for (jvx_node* child : node->children) {
    // The child goes first because its type, needed for filing it, is set by its own validation.
    // Its errors stay on the child and are not copied to this node.
    validate(child);
    int at = member_index(*rule, child->type);
    // A child that is unknown or does not belong here stays in children but enters no slot, and
    // this node gets no error for it.
    if (at < 0) continue;
    std::vector<jvx_node*>& slot = table->members[at];
    if (rule->members[at].second_code == repeated) {
      slot.push_back(child);
    } else if (slot.empty()) {
      slot.push_back(child);
    } else {
      // The first element keeps the slot and the further one is left out of the table, though it
      // remains a child. Two title elements in the root give "jvx_model: title can only be defined
      // once" with code 1003.
      set_error(node,
                std::string(prefix) + ": " + kind_name(child->type) + " can only be defined once",
                rule->members[at].second_code);
    }
  }

  // Runs after all children are filed, since only then is an empty slot known to mean a missing
  // member. With several missing the last one listed is reported: a root lacking both geometries
  // and title ends with 1007, not 1006.
  for (const required_rule& req : rule->required) {
    int at = member_index(*rule, req.kind);
    if (!table->members[at].empty()) continue;
    // The wording differs by member type: an authors element without author gives "authors author
    // must be defined at least once", code 1014, with no colon after the prefix.
    if (rule->members[at].second_code == repeated)
      set_error(node,
                std::string(prefix) + " " + kind_name(req.kind) + " must be defined at least once",
                req.code);
    else
      set_error(node, std::string(prefix) + ": " + kind_name(req.kind) + " must be defined",
                req.code);
  }

  // Steps over name and value pairs; the bound i + 1 leaves out a name without a value. If a name
  // comes twice, the later value stays in the table.
  for (size_t i = 0; i + 1 < node->attrs.size(); i += 2) {
    int at = attribute_index(*rule, node->attrs[i]);
    if (at >= 0)
      text_at(node, *rule, at) = node->attrs[i + 1];
    else
      set_error(node, std::string(prefix) + ": Un matched attributes: " + node->attrs[i] + "\n",
                rule->unknown_attribute_code);
  }

  // Has to follow the loop above, so that defaults fill only the attributes the document left out.
  for (size_t i = 0; i < rule->attributes.size(); ++i) {
    const attribute_rule& attr = rule->attributes[i];
    // Looked up anew for each attribute, because text_at may create the table or its texts during
    // this loop. A missing table or an empty texts list counts as not given.
    const std::optional<std::string>* given =
        node->table && i < node->table->texts.size() ? &node->table->texts[i] : nullptr;
    if (given != nullptr && *given) {
      const std::string& text = **given;
      // Only the message is set here, and the value stays in the table. If nothing else was wrong,
      // err remains 0: a version of type "alpha" gives "version: atribute type (alpha) not in
      // specification (dump|beta|final)" with no code.
      if (!attr.values.empty() && !in_list(attr.values, text))
        node->msg = std::string(prefix) + ": atribute " + attr.name + " (" + text +
                    JVX_OUTSIDE_LIST + joined(attr.values) + ")\n";
    } else if (attr.fallback != nullptr) {
      // This can be what creates the table of a kind without members: a color element with no
      // attributes gets one holding "rgb", whereas a title element, which has no attributes to
      // default, gets none.
      text_at(node, *rule, i) = attr.fallback;
    } else if (attr.required_code != 0) {
      // For example, a pointSet without dim ends with code 1088, even if an earlier check had set
      // 1082 for its missing points.
      set_error(node, std::string(prefix) + ": atribute " + attr.name + " must be specified\n",
                attr.required_code);
    }
  }
}

// The slot of a member kind in a node's table; NULL when there is none.
std::vector<jvx_node*>* member_slot(jvx_node* node, int kind) {
  if (node == nullptr || !node->table) return nullptr;
  // The table's own kind decides, not node->type, because create_empty_node_table fills in the
  // first and leaves the second alone.
  const kind_rule* rule = rule_of(node->table->kind);
  if (rule == nullptr) return nullptr;
  int at = member_index(*rule, kind);
  return at < 0 ? nullptr : &node->table->members[at];
}

// The rule of the node's table (of its kind while it has none yet).
const kind_rule* table_rule(const jvx_node* node) {
  if (node == nullptr) return nullptr;
  // Falling back to the type lets set_table_text work on an element whose kind has no members and
  // which has had no text so far, and so has no table.
  return rule_of(node->table ? node->table->kind : node->type);
}

// The index of an attribute in the node's table; -1 when there is none.
int text_index(const jvx_node* node, const char* name) {
  const kind_rule* rule = table_rule(node);
  // The NULL test must come before the call, as a string_view cannot be made from a null pointer.
  return rule == nullptr || name == nullptr ? -1 : attribute_index(*rule, name);
}

}  // namespace

int jvx_kind_of(const char* name) {
  // Built once from the rule table. The keys are views of the string literals in that table, which
  // last as long as the process, so no name is copied.
  static const std::unordered_map<std::string_view, int> kinds = [] {
    std::unordered_map<std::string_view, int> map;
    for (const kind_rule& rule : kind_rules()) map.emplace(rule.name, rule.kind);
    return map;
  }();
  // name must not be NULL, since it is turned into a string_view for the lookup.
  auto found = kinds.find(name);
  return found == kinds.end() ? JVX_UNKNOWN : found->second;
}

int create_node_specific_info(jvx_node* node) {
  if (node != nullptr) validate(node);
  // The result says nothing about errors; they are found in err and msg of the records.
  return 0;
}

// Returns NULL for a NULL node or a kind without a rule. Otherwise the node owns the result, which
// lasts until its table is replaced by another call or by validation. node->type is not set here.
node_specific_info* create_empty_node_table(jvx_node* node, int kind) {
  const kind_rule* rule = rule_of(kind);
  if (node == nullptr || rule == nullptr) return nullptr;
  return new_table(node, *rule);
}

jvx_node* table_member(const jvx_node* node, int kind) {
  // The cast lets one lookup serve both reading and changing; member_slot itself alters nothing.
  std::vector<jvx_node*>* slot = member_slot(const_cast<jvx_node*>(node), kind);
  return slot == nullptr || slot->empty() ? nullptr : slot->front();
}

std::span<jvx_node* const> table_members(const jvx_node* node, int kind) {
  std::vector<jvx_node*>* slot = member_slot(const_cast<jvx_node*>(node), kind);
  if (slot == nullptr) return {};
  // The span looks into the table's own vector, so it must not be used after set_table_member on
  // that kind or after the table has been replaced.
  return *slot;
}

// Changes the table only. The children list is left as it is, so a member that should also be a
// child has to be added there separately, and the element that was replaced is not freed. A node
// without a table is left unchanged.
void set_table_member(jvx_node* node, int kind, jvx_node* member) {
  std::vector<jvx_node*>* slot = member_slot(node, kind);
  if (slot == nullptr) return;
  slot->clear();
  if (member != nullptr) slot->push_back(member);
}

const char* table_text(const jvx_node* node, const char* name) {
  int at = text_index(node, name);
  // An attribute the kind knows may still have no slot, because texts is empty until the first
  // text is stored.
  if (at < 0 || !node->table || static_cast<size_t>(at) >= node->table->texts.size())
    return nullptr;
  const std::optional<std::string>& text = node->table->texts[at];
  // The pointer belongs to the table and holds only until this text is changed or the table is
  // replaced.
  return text ? text->c_str() : nullptr;
}

void set_table_text(jvx_node* node, const char* name, const char* text) {
  int at = text_index(node, name);
  if (at < 0) return;
  // Makes the table and its texts if they are missing, even when the call is only to clear a text.
  // The new text is not checked against the allowed values; that happens in validate, which
  // rebuilds the table from the node's attributes and so drops what was set here.
  std::optional<std::string>& slot = text_at(node, *table_rule(node), at);
  // The characters are copied. An empty string counts as a present text and differs from NULL,
  // which leaves the attribute without one.
  if (text != nullptr)
    slot = text;
  else
    slot.reset();
}
