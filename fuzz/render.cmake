# glTF mesh import (Mesh::parseGltf): malformed files must fail cleanly.
if(TARGET bs_host_render)
  bs_fuzz(fuzz_gltf_mesh SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_gltf_mesh.cpp LIBS bs_host_render)
endif()
