# The fuzz entry points: one list for the libFuzzer targets (fuzz/) and for
# the regression test of the normal suite (tests/fuzz_regressions/).
set(VEXO_FUZZ_ENTRY_SOURCES
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_support.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_request.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_section.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_form.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_jvx.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_eqn.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_poly.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_kiro.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_multi.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_korageo.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_velageo.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_zunageo.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_kiro3geo.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_kirogeo.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_warpgeo.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_filageo.cpp
  ${PROJECT_SOURCE_DIR}/fuzz/targets/fuzz_crossgeo.cpp
)
set(VEXO_FUZZ_ENTRY_LIBS eqn exchange exchange_jvx multi poly subdiv korageo_core kirogeo_core velageo_core zunageo_core kiro3geo_core warpgeo_core filageo_core crossgeo_core)
# The targets: fuzz_<name> calls the entry point of the same name.
set(VEXO_FUZZ_TARGETS section form jvx eqn poly kiro multi
  korageo velageo venageo zunageo kiro3geo kirogeo warpgeo filageo crossgeo)
