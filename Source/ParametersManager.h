#pragma once

#include "PluginBase/Parameters/ParametersManagerBase.h"

// The effect's parameters manager: the framework's manager over the embedded description, with
// the effect's show/hide rules after the framework's UI rules and its reactions to changes
// (model files, model information, null-object link, group copy, paste and reset, export).
class ParametersManager : public qe::ParametersManagerBase {
public:
    void Init() override;
    void UpdateUI(const qe::ParameterCurrentValueGetter& getter, qe::ParameterProperties& properties) override;
    void ParameterChanged(const qe::ParameterCurrentValueGetter& getter, const qe::ParameterValueSetter& setter,
                          int32_t descriptionIndex) override;
    std::string GetJsonDescription() const override;

    // The buttons of a model group; first is the description index of the group's opener.
    void CreateNullObject(const qe::ParameterValueSetter& setter, int32_t first);
    void UnlinkNullObject(const qe::ParameterValueSetter& setter, int32_t first);
    void CopyGroup(int32_t first);
    void PasteGroup(int32_t first);
    void ResetGroup(int32_t first);

    // A newly chosen model file is tried at once; a file the reader refuses empties the slot.
    void CheckModelPath(const qe::ParameterCurrentValueGetter& getter, const qe::ParameterValueSetter& setter,
                        int32_t index);
    // The "Info" box of the model group whose file parameter is at fileIndex.
    void ShowModelInfo(const qe::ParameterCurrentValueGetter& getter, int32_t fileIndex);
};
