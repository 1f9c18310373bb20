# Peer libraries that serve as test oracles and benchmark rivals, each found
# once by its ordinary lookup (pkg-config where the library ships a module,
# find_library and find_path otherwise) and offered as an imported target, so
# no target links a bare library name. Each is looked up only when asked for.
find_package(PkgConfig)

# peer_mng(): libmng as Peer::mng (Debian ships no pkg-config module for it).
function(peer_mng)
  if(TARGET Peer::mng)
    return()
  endif()
  find_library(PEER_MNG_LIBRARY mng)
  find_path(PEER_MNG_INCLUDE_DIR libmng.h)
  if(NOT PEER_MNG_LIBRARY OR NOT PEER_MNG_INCLUDE_DIR)
    message(FATAL_ERROR "libmng (the second JNG reader of the tests) was not found: install libmng-dev (scripts/setup)")
  endif()
  add_library(Peer::mng UNKNOWN IMPORTED GLOBAL)
  set_target_properties(Peer::mng PROPERTIES
    IMPORTED_LOCATION ${PEER_MNG_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${PEER_MNG_INCLUDE_DIR})
endfunction()

# peer_spng(): libspng as Peer::spng, through its pkg-config module.
function(peer_spng)
  if(TARGET Peer::spng)
    return()
  endif()
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(PEER_SPNG IMPORTED_TARGET GLOBAL spng)
  endif()
  if(NOT TARGET PkgConfig::PEER_SPNG)
    message(FATAL_ERROR "libspng (a PNG decoder the benchmark compares with) was not found: install libspng-dev (scripts/setup)")
  endif()
  add_library(Peer::spng ALIAS PkgConfig::PEER_SPNG)
endfunction()
