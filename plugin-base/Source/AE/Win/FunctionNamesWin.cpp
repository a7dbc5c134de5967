namespace qe {
// The Windows build writes qualified function names into exception texts.
bool UsesQualifiedFunctionNames() { return true; }
} // namespace qe
