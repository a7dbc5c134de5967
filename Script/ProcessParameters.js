// The pack functions of the effect: each fills the members of one pack that no single parameter
// gives. The packer calls "ProcessModel<n>" and "ProcessNoiseConstants<n>" for every render with
// the parameter reader `g`, whose Get(index) answers a parameter's value by description index;
// the pack objects and ParamInd come from "Script/PackedParameters.js". ES5, for the embedded
// engine.

// Sets the vec3 v to 0.5 x size x (xScale, yScale, zScale), the half extent of a scaled shape
// whose parameters are prefix + shape + "_size", "_xScale", "_yScale" and "_zScale".
function SetHalfSize(g, v, prefix, shape) {
    var size = g.Get(ParamInd[prefix + shape + "_size"]);
    v.x = 0.5 * size * g.Get(ParamInd[prefix + shape + "_xScale"]);
    v.y = 0.5 * size * g.Get(ParamInd[prefix + shape + "_yScale"]);
    v.z = 0.5 * size * g.Get(ParamInd[prefix + shape + "_zScale"]);
}

function ProcessModel(g, m, ind) {
    var prefix = "Model" + ind + "_";
    SetHalfSize(g, m.crop_shape_halfSize, prefix, "crop_shape");
    SetHalfSize(g, m.splatColor_shape_halfSize, prefix, "effects_splatColor_shape");
    SetHalfSize(g, m.splatOpacity_shape_halfSize, prefix, "effects_splatOpacity_shape");
    var minOpacity = g.Get(ParamInd[prefix + "effects_splatOpacity_minValue"]);
    var maxOpacity = g.Get(ParamInd[prefix + "effects_splatOpacity_maxValue"]);
    if (maxOpacity < minOpacity) {
        m.model_effects_splatOpacity_maxValue = minOpacity;
    }
    SetHalfSize(g, m.splatScale_shape_halfSize, prefix, "effects_splatScale_shape");
}

function ProcessNoise(g, n, ind) {
    var prefix = "Model" + ind + "_effects_";
    var amplitude = g.Get(ParamInd[prefix + "noise_amplitude"]);
    n.noise_amplitude.x = amplitude * g.Get(ParamInd[prefix + "noise_xAmplitudeScale"]);
    n.noise_amplitude.y = amplitude * g.Get(ParamInd[prefix + "noise_yAmplitudeScale"]);
    n.noise_amplitude.z = amplitude * g.Get(ParamInd[prefix + "noise_zAmplitudeScale"]);

    var scale = g.Get(ParamInd[prefix + "noise_settings_scale"]);
    n.noise_scale.x = scale * g.Get(ParamInd[prefix + "noise_settings_xScale"]);
    n.noise_scale.y = scale * g.Get(ParamInd[prefix + "noise_settings_yScale"]);
    n.noise_scale.z = scale * g.Get(ParamInd[prefix + "noise_settings_zScale"]);
    n.noise_scale.w = scale;

    n.noise_seed = g.Get(ParamInd[prefix + "noise_settings_seed"]);
    SetHalfSize(g, n.noise_shape_halfSize, prefix, "noise_shape");

    var displacement = g.Get(ParamInd[prefix + "splatDisplacement_scale"]);
    var d = n.displacement_scale;
    d.x = displacement;
    d.y = displacement;
    d.z = displacement;
    if (!g.Get(ParamInd[prefix + "splatDisplacement_uniformScale"])) {
        d.x *= g.Get(ParamInd[prefix + "splatDisplacement_xScale"]);
        d.y *= g.Get(ParamInd[prefix + "splatDisplacement_yScale"]);
        d.z *= g.Get(ParamInd[prefix + "splatDisplacement_zScale"]);
    }
    SetHalfSize(g, n.displacement_shape_halfSize, prefix, "splatDisplacement_shape");
}

// Kept for scripts that fill the common pack; no pack names it.
function ProcessConstants(g) {
}

function ProcessModel1(g) { ProcessModel(g, ModelConstants1, 1); }
function ProcessModel2(g) { ProcessModel(g, ModelConstants2, 2); }
function ProcessModel3(g) { ProcessModel(g, ModelConstants3, 3); }
function ProcessModel4(g) { ProcessModel(g, ModelConstants4, 4); }
function ProcessModel5(g) { ProcessModel(g, ModelConstants5, 5); }
function ProcessModel6(g) { ProcessModel(g, ModelConstants6, 6); }
function ProcessModel7(g) { ProcessModel(g, ModelConstants7, 7); }
function ProcessModel8(g) { ProcessModel(g, ModelConstants8, 8); }
function ProcessModel9(g) { ProcessModel(g, ModelConstants9, 9); }
function ProcessModel10(g) { ProcessModel(g, ModelConstants10, 10); }

function ProcessNoiseConstants1(g) { ProcessNoise(g, NoiseConstants1, 1); }
function ProcessNoiseConstants2(g) { ProcessNoise(g, NoiseConstants2, 2); }
function ProcessNoiseConstants3(g) { ProcessNoise(g, NoiseConstants3, 3); }
function ProcessNoiseConstants4(g) { ProcessNoise(g, NoiseConstants4, 4); }
function ProcessNoiseConstants5(g) { ProcessNoise(g, NoiseConstants5, 5); }
function ProcessNoiseConstants6(g) { ProcessNoise(g, NoiseConstants6, 6); }
function ProcessNoiseConstants7(g) { ProcessNoise(g, NoiseConstants7, 7); }
function ProcessNoiseConstants8(g) { ProcessNoise(g, NoiseConstants8, 8); }
function ProcessNoiseConstants9(g) { ProcessNoise(g, NoiseConstants9, 9); }
function ProcessNoiseConstants10(g) { ProcessNoise(g, NoiseConstants10, 10); }
