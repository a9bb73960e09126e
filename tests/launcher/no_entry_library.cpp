// An application library that forgot to export run_code.
extern "C" int some_other_entry() { return 0; }
