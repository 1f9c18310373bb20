# The text benchmark runs Oniguruma's own search loop beside the parser.
target_link_libraries(${name} PRIVATE kor_oniguruma)
