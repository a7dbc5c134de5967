namespace qe {
// The macOS build writes bare function names into exception texts.
bool UsesQualifiedFunctionNames() { return false; }
} // namespace qe
