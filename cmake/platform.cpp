// The object that carries the precompiled platform headers of a test tree.
