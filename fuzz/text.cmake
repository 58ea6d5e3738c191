# Readers of text from files and users: settings files, report definition
# files, Access SQL, the VB conversions and the cabinet entry names.
pellavo_fuzz(fuzz_access_sql SOURCES fuzz_access_sql.cpp DEPS pellavo_core)
pellavo_fuzz(fuzz_vb_conversions SOURCES fuzz_vb_conversions.cpp DEPS pellavo_core)
