# Fails when a source includes a header of a layer above its own: the layers
# are storage/, engine/, language/ and shell/, each built on those before
# it. Run by the build (the target db_layer_check, part of every build);
# touches STAMP when every include points down or across.
#
# Usage: cmake -DROOT=source-dir -DSTAMP=file -P LayerCheck.cmake
set(layers storage engine language shell)
set(found 0)
foreach(layer ${layers})
  list(FIND layers ${layer} rank)
  file(GLOB sources "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
      # "engine/X.h" from the root, "../engine/X.h" from a folder.
      string(REGEX REPLACE "^(\\.\\./)+" "" header "${header}")
      string(REGEX MATCH "^[a-z]+/" folder "${header}")
      string(REPLACE "/" "" folder "${folder}")
      list(FIND layers "${folder}" included)
      if(included GREATER rank)
        file(RELATIVE_PATH name "${ROOT}" "${source}")
        message(SEND_ERROR "${name}: includes ${header}, of the layer ${folder}/ above ${layer}/")
        math(EXPR found "${found} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} includes run up the layers storage <- engine <- language <- shell")
endif()
file(TOUCH "${STAMP}")
