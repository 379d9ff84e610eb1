# Unity (jumbo) builds: a library's or test program's .cpp files are compiled in batches of
# BTD_UNITY_BATCH, each batch one translation unit that includes them. Most of a file's compile time
# goes to the headers it shares with its neighbours (Qt, GoogleTest, our own), so a batch costs little
# more than its largest file; the build compiles in a fraction of the time, above all on few cores.
#
# The batch files include their members by paths relative to the batch file, so that the compiler
# cache, which takes the source folder out of its keys, serves a clone in another folder as well.
#
# A file whose file-scope names clash with another's in the same target (two helpers in anonymous
# namespaces, say) is compiled on its own: name it in BTD_UNITY_ALONE below, by its path from the
# source folder. Renaming one of the two is the better mend where the names say little.
# -DBTD_UNITY=OFF compiles every file on its own, for a developer who edits one file at a time.
option(BTD_UNITY "Compile each target's sources in batches (unity build)" ON)
set(BTD_UNITY_BATCH 16 CACHE STRING "How many source files one unity batch holds")

# Files compiled on their own; none at present.
set(BTD_UNITY_ALONE
)

function(btd_unity target)
  if(NOT BTD_UNITY OR BTD_FUZZ)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(dir ${CMAKE_BINARY_DIR}/unity/${target})
  set(members "")
  set(index 0)
  set(count 0)
  foreach(src ${srcs})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH from_root ${CMAKE_SOURCE_DIR} ${abs})
    if(from_root IN_LIST BTD_UNITY_ALONE)
      continue()
    endif()
    list(APPEND members ${abs})
    math(EXPR count "${count} + 1")
    if(count EQUAL BTD_UNITY_BATCH)
      _btd_unity_batch(${target} ${dir} ${index} "${members}")
      set(members "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(members)
    _btd_unity_batch(${target} ${dir} ${index} "${members}")
  endif()
endfunction()

function(_btd_unity_batch target dir index members)
  list(LENGTH members n)
  if(n LESS 2)
    return()
  endif()
  set(batch ${dir}/batch_${index}.cpp)
  set(text "// Made by CMake (cmake/BtdUnity.cmake): one translation unit of ${target}.\n")
  foreach(m ${members})
    file(RELATIVE_PATH rel ${dir} ${m})
    string(APPEND text "#include \"${rel}\"\n")
  endforeach()
  # Written only when it changes, so that a configure run rebuilds nothing by itself.
  file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
  set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batch})
endfunction()
