# Files brought in from other programs: workbooks and herd-software exports.
pellavo_fuzz(fuzz_xlsx SOURCES fuzz_xlsx.cpp DEPS pellavo_ui)
pellavo_fuzz(fuzz_milk_csv SOURCES fuzz_milk_csv.cpp DEPS pellavo_shell)
pellavo_fuzz(fuzz_milk_excel SOURCES fuzz_milk_excel.cpp DEPS pellavo_shell)
pellavo_fuzz(fuzz_xls SOURCES fuzz_xls.cpp DEPS pellavo_shell)
# libfreexl 1.0.6 crashes in freexl_open on workbooks the fuzzer reaches in
# seconds (fuzz/known/README): the seeds are replayed, the fuzzing runs only
# by hand until the library is mended.
set_tests_properties(fuzz_xls.fuzz PROPERTIES DISABLED TRUE)
