# vt_add_fuzz_target(NAME name SOURCES a.cpp ... [LIBS lib ...] CORPUS dir [MAX_TOTAL_TIME seconds])
#
# One fuzz target: SOURCES define `extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)`; LIBS are the
# code under test (linking them gives the target their headers). Name targets fuzz_<what>; every one of them is
# a dependency of the target `fuzz_targets`, so `cmake --build <dir> --target fuzz_targets` builds the fuzz
# programs and only what they link.
#
# clang: a libFuzzer program (-fsanitize=fuzzer). Two tests, both labelled "fuzz": <name>_corpus runs every seed
#   of CORPUS once (-runs=0), <name>_run fuzzes for MAX_TOTAL_TIME seconds (default VT_FUZZ_SECONDS), writing new
#   inputs to the build folder, never into the seed folder. The fuzzer is guided by the coverage of what is
#   compiled with libFuzzer's instrumentation: with VT_FUZZ_INSTRUMENT (the test command's clang build) that is
#   every library, compiled with the sanitizers as well (cmake/Warnings.cmake); without it only SOURCES.
# other compilers: the same sources with a small main() that feeds every file of CORPUS (or of the folders
#   and files given on its command line) to the target; one test <name>_corpus.
include_guard(GLOBAL)

function(vt_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;CORPUS;MAX_TOTAL_TIME" "SOURCES;LIBS" ${ARGN})
  if(NOT F_NAME OR NOT F_SOURCES OR NOT F_CORPUS)
    message(FATAL_ERROR "vt_add_fuzz_target needs NAME, SOURCES and CORPUS")
  endif()
  if(NOT F_MAX_TOTAL_TIME)
    set(F_MAX_TOTAL_TIME ${VT_FUZZ_SECONDS})
  endif()
  get_filename_component(corpus "${F_CORPUS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${F_NAME} ${F_SOURCES})
    # Outside the sanitizer builds, the fuzz programs still check memory and undefined behaviour themselves.
    set(fuzz_flags -fsanitize=fuzzer)
    if(NOT VT_SANITIZE AND NOT VT_FUZZ_INSTRUMENT)
      set(fuzz_flags -fsanitize=fuzzer,address,undefined)
    endif()
    target_compile_options(${F_NAME} PRIVATE ${fuzz_flags} -g)
    target_link_options(${F_NAME} PRIVATE ${fuzz_flags})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    set(work "${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}_corpus")
    file(MAKE_DIRECTORY "${work}")
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} -runs=0 "${corpus}")
    add_test(NAME ${F_NAME}_run
      COMMAND ${F_NAME} -max_total_time=${F_MAX_TOTAL_TIME} -timeout=10 -rss_limit_mb=2048
              "-artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-" "${work}" "${corpus}")
    math(EXPR run_timeout "${F_MAX_TOTAL_TIME} + 120")
    set_tests_properties(${F_NAME}_run PROPERTIES TIMEOUT ${run_timeout} LABELS fuzz)
  else()
    set(driver "${CMAKE_BINARY_DIR}/vt_fuzz_driver/fuzz_corpus_main.cpp")
    get_property(driver_written GLOBAL PROPERTY VT_FUZZ_DRIVER_WRITTEN)
    if(NOT driver_written)
      set_property(GLOBAL PROPERTY VT_FUZZ_DRIVER_WRITTEN TRUE)
      # Written once per configure run; copied only when it changed, so that it is not rebuilt every time.
      file(WRITE "${driver}.in" [=[
// Runs a fuzz target over the files and folders named on the command line (folders: every file, in name order).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

static int RunOne(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.string().c_str());
        return 1;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A heap copy of exactly the input's size, so that the sanitizers see reads past its end.
    std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return 0;
}

int main(int argc, char** argv)
{
    int failures = 0;
    std::size_t count = 0;
    for (int a = 1; a < argc; ++a) {
        std::filesystem::path arg(argv[a]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(arg);
        }
        for (const auto& f : files) {
            failures += RunOne(f);
            ++count;
        }
    }
    std::printf("ran %zu inputs\n", count);
    return failures == 0 && count > 0 ? 0 : 1;
}
]=])
      configure_file("${driver}.in" "${driver}" COPYONLY)
    endif()
    add_executable(${F_NAME} ${F_SOURCES} "${driver}")
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME} "${corpus}")
  endif()
  set_property(TEST ${F_NAME}_corpus APPEND PROPERTY LABELS fuzz)
  set_property(TEST ${F_NAME}_corpus PROPERTY TIMEOUT 300)
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
  endif()
  add_dependencies(fuzz_targets ${F_NAME})
endfunction()
