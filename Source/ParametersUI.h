#pragma once

namespace qe {
class ParameterCurrentValueGetter;
class ParameterProperties;
} // namespace qe

// The effect's show/hide rules, run after the framework's UI rules on every UI update: the
// X, Y and Z scales of a model's displacement and transform are shown only while their uniform
// scale is off, and the camera's target only while "Use Target" is on (where the host has it).
void UpdateParametersUI(const qe::ParameterCurrentValueGetter& getter, qe::ParameterProperties& properties);
