# Filled in by the area's cross-process tests.
