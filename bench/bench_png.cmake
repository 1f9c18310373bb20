# The PNG benchmark also decodes with spng (stb_image is header-only).
peer_spng()
target_link_libraries(${name} PRIVATE Peer::spng)
