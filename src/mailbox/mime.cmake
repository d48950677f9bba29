# Header reading through the MIME reader and the ".imm" rebuild with its own small composer (included by
# src/mailbox/CMakeLists.txt after vt_mailbox is defined).
target_sources(vt_mailbox PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/imm_rebuild.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mail_header.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mime_composer.cpp
)
target_link_libraries(vt_mailbox PUBLIC vt_cdo)
