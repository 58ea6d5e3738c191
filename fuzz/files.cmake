# Files brought in from other programs: workbooks and herd-software exports.
pellavo_fuzz(fuzz_xlsx SOURCES fuzz_xlsx.cpp DEPS pellavo_ui)
pellavo_fuzz(fuzz_milk_csv SOURCES fuzz_milk_csv.cpp DEPS pellavo_shell)
pellavo_fuzz(fuzz_milk_excel SOURCES fuzz_milk_excel.cpp DEPS pellavo_shell)
# The .xls reader's use: the reply of the reader program, which alone runs
# libfreexl (its faults, fuzz/known/README, stop only that process).
pellavo_fuzz(fuzz_xls SOURCES fuzz_xls.cpp DEPS pellavo_shell)
