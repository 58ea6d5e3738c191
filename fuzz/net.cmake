# Readers of what comes from peers over the network: the cloud's web replies,
# the mixer tablets' replies, the update server's listing and program files.
pellavo_fuzz(fuzz_json_reply SOURCES fuzz_json_reply.cpp DEPS pellavo_core)
pellavo_fuzz(fuzz_cloud_reply SOURCES fuzz_cloud_reply.cpp DEPS pellavo_exchange)
pellavo_fuzz(fuzz_tablet_reply SOURCES fuzz_tablet_reply.cpp DEPS pellavo_exchange)
pellavo_fuzz(fuzz_ftp_listing SOURCES fuzz_ftp_listing.cpp DEPS pellavo_ui)
pellavo_fuzz(fuzz_version_info SOURCES fuzz_version_info.cpp DEPS pellavo_core)
pellavo_fuzz(fuzz_trip_rows SOURCES fuzz_trip_rows.cpp DEPS pellavo_exchange)
# The FTP client's reading of the server's reply lines and its PWD answer.
pellavo_fuzz(fuzz_ftp_replies SOURCES fuzz_ftp_replies.cpp DEPS pellavo_ui)
