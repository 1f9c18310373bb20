# The JNG benchmark reads the same files with libmng.
peer_mng()
target_link_libraries(${name} PRIVATE Peer::mng)
