/* A shared library that is no gauge module: it exports neither record. */
extern "C" int not_a_gauge_answer() { return 42; }
