"""The effect's parameter set, as tables.

A model group is described once, for model 1; the ten groups are copies of it (see
`description.py`). Each row is (group offset, control, fullId suffix, fullName, settings).
Settings are written as "key value" items separated by ";", or as one of the kinds of
`SETTING_KINDS`; "@N" stands for the description index of offset N of the same group and
"@next" for the index of the entry that follows.
"""

# The kinds of settings that many rows share.
SETTING_KINDS = {
    "percent": "flags DisplayPercent; validMin 0; displayMin 0; displayMax 100; precision 1; default 100",
    "size": "flags XCoordinate; validMin 0; displayMin 0; displayMax 1000; precision 1; default 1000",
    "feather": "flags DisplayPercent; validMin 0; validMax 100; displayMin 0; displayMax 100; precision 1; default 50",
    "shape": 'default 0; enum "Sphere", "Box"',
    "ramp": "valueType Ramp; rampDefault; showControlIndex @next",
    "gradient": "valueType Gradient; gradientDefault",
    "edit": 'skipAPI "AE", "FxPlug", "QE"; label ""; default false',
    "point": "",
    "rotation": "",
}

MODEL_GROUP = [
    (  0, "GroupBegin", "", "Model 1", ''),
    (  1, "Checkbox", "showModel", "1 Show Model", 'default true'),
    (  2, "FilePath", "model", "1 Model", 'flags ReceiveOnChangeEvent, NotAnimatable'),
    (  3, "Button", "info", "Info", ''),
    (  4, "Checkbox", "showPivot", "1 Show Pivot", ''),
    (  5, "GroupBegin", "align", "1 Align", ''),
    (  6, "Point3", "align_anchorPoint", "1 Align Anchor Point", 'flags SerializeAbsoluteCoordinate; point'),
    (  7, "FloatSlider", "align_scale", "1 Align Scale", 'percent'),
    (  8, "Angle3D", "align_rotation", "1 Align Rotation", 'rotation'),
    (  9, "GroupEnd", "align_groupEnd", "1 Align", ''),
    ( 10, "GroupBegin", "crop", "1 Crop", ''),
    ( 11, "GroupBegin", "crop_shape", "1 Crop Shape", ''),
    ( 12, "Checkbox", "crop_shape_enabled", "1 Crop Shape Enabled", ''),
    ( 13, "Checkbox", "crop_shape_invert", "1 Crop Shape Invert", ''),
    ( 14, "Popup", "crop_shape_type", "1 Crop Shape Type", 'flags ReceiveOnChangeEvent, NotAnimatable; default 0; enum "Sphere", "Box"'),
    ( 15, "Point3", "crop_shape_center", "1 Crop Shape Center", 'flags SerializeAbsoluteCoordinate; point'),
    ( 16, "FloatSlider", "crop_shape_size", "1 Crop Shape Size", 'size'),
    ( 17, "FloatSlider", "crop_shape_xScale", "1 Crop Shape X Scale", 'percent'),
    ( 18, "FloatSlider", "crop_shape_yScale", "1 Crop Shape Y Scale", 'percent'),
    ( 19, "FloatSlider", "crop_shape_zScale", "1 Crop Shape Z Scale", 'percent'),
    ( 20, "Checkbox", "crop_shape_preview", "1 Crop Shape Preview", ''),
    ( 21, "GroupEnd", "crop_shape_groupEnd", "1 Crop Shape", ''),
    ( 22, "GroupBegin", "crop_yPlane", "1 Crop Y Plane", ''),
    ( 23, "Checkbox", "crop_yPlane_enabled", "1 Crop Y Plane Enabled", ''),
    ( 24, "FloatSlider", "crop_yPlane_altitude", "1 Crop Y Plane Altitude", 'flags YCoordinate; displayMin -1000; displayMax 1000; precision 1'),
    ( 25, "GroupEnd", "crop_yPlane_groupEnd", "1 Crop Y Plane", ''),
    ( 26, "GroupEnd", "crop_groupEnd", "1 Crop", ''),
    ( 27, "GroupBegin", "effects", "1 Effects", ''),
    ( 28, "GroupBegin", "effects_colorGrading", "1 Color Grading", ''),
    ( 29, "FloatSlider", "effects_colorGrading_brightness", "1 Brightness", 'flags DisplayPercent; validMin -100; validMax 100; displayMin 0; displayMax 100; precision 1'),
    ( 30, "FloatSlider", "effects_colorGrading_contrast", "1 Contrast", 'flags DisplayPercent; validMin -100; validMax 100; displayMin 0; displayMax 100; precision 1'),
    ( 31, "FloatSlider", "effects_colorGrading_temperature", "1 Temperature", 'validMin 1000; validMax 40000; displayMin 1000; displayMax 10000; precision 0; default 6500'),
    ( 32, "FloatSlider", "effects_colorGrading_hue", "1 Hue", 'flags DisplayPercent; displayMin 0; displayMax 100; precision 1'),
    ( 33, "FloatSlider", "effects_colorGrading_saturation", "1 Saturation", 'flags DisplayPercent; validMin -100; validMax 100; displayMin 0; displayMax 100; precision 1'),
    ( 34, "FloatSlider", "effects_colorGrading_vibrance", "1 Vibrance", 'flags DisplayPercent; validMin -100; displayMin 0; displayMax 100; precision 1'),
    ( 35, "GroupEnd", "effects_colorGrading_groupEnd", "1 Color Grading", ''),
    ( 36, "GroupBegin", "effects_splatColor", "1 Splat Color", ''),
    ( 37, "Checkbox", "effects_splatColor_enabled", "1 Color Enabled", ''),
    ( 38, "Custom", "effects_splatColor_gradient", "1 Color Gradient", 'gradient; colorIndex @39; showControlIndex @40'),
    ( 39, "Color", "effects_splatColor_gradientColor", "1 Color Gradient Color", 'flags ReceiveOnChangeEvent, NotAnimatable; defaultRed 1; defaultGreen 1; defaultBlue 1; skipAPI "AE", "FxPlug", "QE"'),
    ( 40, "Checkbox", "effects_splatColor_editGradient", "1 Color Edit Gradient", 'flags ReceiveOnChangeEvent, NotAnimatable; default false; label ""; skipAPI "AE", "FxPlug", "QE"'),
    ( 41, "Custom", "effects_splatColor_ramp", "1 Color Ramp", 'ramp'),
    ( 42, "Checkbox", "effects_splatColor_editRamp", "1 Color Edit Ramp", 'edit'),
    ( 43, "Popup", "effects_splatColor_blending", "1 Color Blending", 'default 0; enum "Normal", "Add", "Multiply"'),
    ( 44, "Popup", "effects_splatColor_shape_type", "1 Color Shape Type", 'shape'),
    ( 45, "FloatSlider", "effects_splatColor_shape_size", "1 Color Shape Size", 'size'),
    ( 46, "FloatSlider", "effects_splatColor_shape_xScale", "1 Color Shape X Scale", 'percent'),
    ( 47, "FloatSlider", "effects_splatColor_shape_yScale", "1 Color Shape Y Scale", 'percent'),
    ( 48, "FloatSlider", "effects_splatColor_shape_zScale", "1 Color Shape Z Scale", 'percent'),
    ( 49, "Point3", "effects_splatColor_shape_center", "1 Color Shape Center", 'point'),
    ( 50, "FloatSlider", "effects_splatColor_shape_feather", "1 Color Shape Feather", 'feather'),
    ( 51, "Checkbox", "effects_splatColor_shape_preview", "1 Color Shape Preview", ''),
    ( 52, "GroupEnd", "effects_splatColor_groupEnd", "1 Splat Color", ''),
    ( 53, "GroupBegin", "effects_splatOpacity", "1 Splat Opacity", ''),
    ( 54, "Checkbox", "effects_splatOpacity_enabled", "1 Opacity Enabled", ''),
    ( 55, "FloatSlider", "effects_splatOpacity_minValue", "1 Opacity Min Value", 'flags DisplayPercent; validMin 0; validMax 100; displayMin 0; displayMax 100; precision 1; default 0'),
    ( 56, "FloatSlider", "effects_splatOpacity_maxValue", "1 Opacity Max Value", 'flags DisplayPercent; validMin 0; validMax 100; displayMin 0; displayMax 100; precision 1; default 100'),
    ( 57, "Custom", "effects_splatOpacity_ramp", "1 Opacity Ramp", 'ramp'),
    ( 58, "Checkbox", "effects_splatOpacity_editRamp", "1 Opacity Edit Ramp", 'edit'),
    ( 59, "Popup", "effects_splatOpacity_shape_type", "1 Opacity Shape Type", 'shape'),
    ( 60, "FloatSlider", "effects_splatOpacity_shape_size", "1 Opacity Shape Size", 'size'),
    ( 61, "FloatSlider", "effects_splatOpacity_shape_xScale", "1 Opacity Shape X Scale", 'percent'),
    ( 62, "FloatSlider", "effects_splatOpacity_shape_yScale", "1 Opacity Shape Y Scale", 'percent'),
    ( 63, "FloatSlider", "effects_splatOpacity_shape_zScale", "1 Opacity Shape Z Scale", 'percent'),
    ( 64, "Point3", "effects_splatOpacity_shape_center", "1 Opacity Shape Center", 'point'),
    ( 65, "FloatSlider", "effects_splatOpacity_shape_feather", "1 Opacity Shape Feather", 'feather'),
    ( 66, "Checkbox", "effects_splatOpacity_shape_preview", "1 Opacity Shape Preview", ''),
    ( 67, "GroupEnd", "effects_splatOpacity_groupEnd", "1 Splat Opacity", ''),
    ( 68, "GroupBegin", "effects_splatDisplacement", "1 Splat Displacement", ''),
    ( 69, "Checkbox", "effects_splatDisplacement_enabled", "1 Displacement Enabled", ''),
    ( 70, "Point3", "effects_splatDisplacement_offset", "1 Displacement Offset", 'point'),
    ( 71, "Custom", "effects_splatDisplacement_offsetRamp", "1 Displacement Offset Ramp", 'ramp'),
    ( 72, "Checkbox", "effects_splatDisplacement_editOffset", "1 Displacement Edit Offset", 'edit'),
    ( 73, "FloatSlider", "effects_splatDisplacement_scale", "1 Displacement Scale", 'percent'),
    ( 74, "Checkbox", "effects_splatDisplacement_uniformScale", "1 Displacement Uniform Scale", 'default true'),
    ( 75, "FloatSlider", "effects_splatDisplacement_xScale", "1 Displacement X Scale", 'percent'),
    ( 76, "FloatSlider", "effects_splatDisplacement_yScale", "1 Displacement Y Scale", 'percent'),
    ( 77, "FloatSlider", "effects_splatDisplacement_zScale", "1 Displacement Z Scale", 'percent'),
    ( 78, "Custom", "effects_splatDisplacement_scaleRamp", "1 Displacement Scale Ramp", 'ramp'),
    ( 79, "Checkbox", "effects_splatDisplacement_editScaleRamp", "1 Displacement Edit Scale Ramp", 'edit'),
    ( 80, "Angle3D", "effects_splatDisplacement_rotation", "1 Displacement Rotation", 'rotation'),
    ( 81, "Custom", "effects_splatDisplacement_rotationRamp", "1 Displacement Rotation Ramp", 'ramp'),
    ( 82, "Checkbox", "effects_splatDisplacement_editRotRamp", "1 Displacement Edit Rot Ramp", 'edit'),
    ( 83, "Popup", "effects_splatDisplacement_shape_type", "1 Displacement Shape Type", 'shape'),
    ( 84, "FloatSlider", "effects_splatDisplacement_shape_size", "1 Displacement Shape Size", 'size'),
    ( 85, "FloatSlider", "effects_splatDisplacement_shape_xScale", "1 Displacement Shape X Scale", 'percent'),
    ( 86, "FloatSlider", "effects_splatDisplacement_shape_yScale", "1 Displacement Shape Y Scale", 'percent'),
    ( 87, "FloatSlider", "effects_splatDisplacement_shape_zScale", "1 Displacement Shape Z Scale", 'percent'),
    ( 88, "Point3", "effects_splatDisplacement_shape_center", "1 Displacement Shape Center", 'point'),
    ( 89, "FloatSlider", "effects_splatDisplacement_shape_feather", "1 Displacement Shape Feather", 'feather'),
    ( 90, "Checkbox", "effects_splatDisplacement_shape_preview", "1 Displacement Shape Preview", ''),
    ( 91, "GroupEnd", "effects_splatDisplacement_groupEnd", "1 Splat Displacement", ''),
    ( 92, "GroupBegin", "effects_splatScale", "1 Splat Scale", ''),
    ( 93, "Checkbox", "effects_splatScale_enabled", "1 Scale Enabled", ''),
    ( 94, "FloatSlider", "effects_splatScale_maxValue", "1 Scale Max Value", 'percent'),
    ( 95, "Custom", "effects_splatScale_ramp", "1 Scale Ramp", 'ramp'),
    ( 96, "Checkbox", "effects_splatScale_editRamp", "1 Scale Edit Ramp", 'edit'),
    ( 97, "Popup", "effects_splatScale_shape_type", "1 Scale Shape Type", 'shape'),
    ( 98, "FloatSlider", "effects_splatScale_shape_size", "1 Scale Shape Size", 'size'),
    ( 99, "FloatSlider", "effects_splatScale_shape_xScale", "1 Scale Shape X Scale", 'percent'),
    (100, "FloatSlider", "effects_splatScale_shape_yScale", "1 Scale Shape Y Scale", 'percent'),
    (101, "FloatSlider", "effects_splatScale_shape_zScale", "1 Scale Shape Z Scale", 'percent'),
    (102, "Point3", "effects_splatScale_shape_center", "1 Scale Shape Center", 'point'),
    (103, "FloatSlider", "effects_splatScale_shape_feather", "1 Scale Shape Feather", 'feather'),
    (104, "Checkbox", "effects_splatScale_shape_preview", "1 Scale Shape Preview", ''),
    (105, "GroupEnd", "effects_splatScale_groupEnd", "1 Splat Scale", ''),
    (106, "GroupBegin", "effects_noise", "1 Noise", ''),
    (107, "Checkbox", "effects_noise_enabled", "1 Noise Enabled", ''),
    (108, "FloatSlider", "effects_noise_amplitude", "1 Noise Amplitude", 'size'),
    (109, "FloatSlider", "effects_noise_xAmplitudeScale", "1 Noise X Amplitude Scale", 'percent'),
    (110, "FloatSlider", "effects_noise_yAmplitudeScale", "1 Noise Y Amplitude Scale", 'percent'),
    (111, "FloatSlider", "effects_noise_zAmplitudeScale", "1 Noise Z Amplitude Scale", 'percent'),
    (112, "Custom", "effects_noise_ramp", "1 Noise Ramp", 'ramp'),
    (113, "Checkbox", "effects_noise_editRamp", "1 Noise Edit Ramp", 'edit'),
    (114, "GroupBegin", "effects_noise_settings", "1 Noise Settings", ''),
    (115, "Point3", "effects_noise_settings_offset", "1 Noise Offset", 'point'),
    (116, "FloatSlider", "effects_noise_settings_scale", "1 Noise Scale", 'percent'),
    (117, "FloatSlider", "effects_noise_settings_xScale", "1 Noise X Scale", 'percent'),
    (118, "FloatSlider", "effects_noise_settings_yScale", "1 Noise Y Scale", 'percent'),
    (119, "FloatSlider", "effects_noise_settings_zScale", "1 Noise Z Scale", 'percent'),
    (120, "FloatSlider", "effects_noise_settings_evolution", "1 Noise Evolution", 'displayMin 0; displayMax 100; precision 1'),
    (121, "IntSlider", "effects_noise_settings_seed", "1 Noise Seed", 'displayMin 0; displayMax 100'),
    (122, "GroupEnd", "effects_noise_settings_groupEnd", "1 Noise Settings", ''),
    (123, "Popup", "effects_noise_shape_type", "1 Noise Shape Type", 'shape'),
    (124, "FloatSlider", "effects_noise_shape_size", "1 Noise Shape Size", 'size'),
    (125, "FloatSlider", "effects_noise_shape_xScale", "1 Noise Shape X Scale", 'percent'),
    (126, "FloatSlider", "effects_noise_shape_yScale", "1 Noise Shape Y Scale", 'percent'),
    (127, "FloatSlider", "effects_noise_shape_zScale", "1 Noise Shape Z Scale", 'percent'),
    (128, "Point3", "effects_noise_shape_center", "1 Noise Shape Center", 'point'),
    (129, "FloatSlider", "effects_noise_shape_feather", "1 Noise Shape Feather", 'feather'),
    (130, "Checkbox", "effects_noise_shape_preview", "1 Noise Shape Preview", ''),
    (131, "GroupEnd", "effects_noise_groupEnd", "1 Noise", ''),
    (132, "GroupEnd", "effects_groupEnd", "1 Effects", ''),
    (133, "GroupBegin", "transform", "1 Transform", ''),
    (134, "Button", "transform_createNullObject", "Create", 'label "Null Object"; skipAPI "OpenFX", "FxPlug"'),
    (135, "Button", "transform_unlinkNullObject", "Unlink", 'skipAPI "OpenFX", "FxPlug"'),
    (136, "Point3", "transform_position", "1 Transform Position", 'defaultCameraOffset true; point'),
    (137, "FloatSlider", "transform_scale", "1 Transform Scale", 'percent'),
    (138, "Checkbox", "transform_uniformScale", "1 Transform Uniform Scale", 'default true'),
    (139, "FloatSlider", "transform_xScale", "1 Transform X Scale", 'percent'),
    (140, "FloatSlider", "transform_yScale", "1 Transform Y Scale", 'percent'),
    (141, "FloatSlider", "transform_zScale", "1 Transform Z Scale", 'percent'),
    (142, "Angle3D", "transform_rotation", "1 Transform Rotation", 'rotation'),
    (143, "GroupEnd", "transform_groupEnd", "1 Transform", ''),
    (144, "GroupBegin", "modelSettings", "1 Model Settings", 'flags ExpandedAtStart'),
    (145, "Button", "modelSettings_copy", "Copy", ''),
    (146, "Button", "modelSettings_paste", "Paste", ''),
    (147, "Button", "modelSettings_reset", "Reset", ''),
    (148, "GroupEnd", "modelSettings_groupEnd", "1 Model Settings", 'flags ExpandedAtStart'),
    (149, "GroupEnd", "groupEnd", "Model 1", ''),
]

# Entries after the model groups: (control, fullId, fullName, unique ids, settings). The ids of a
# Point3 are (entry, xy, x, y, z), of an Angle3D (entry, x, y, z).
TRAILING = [
    ("GroupBegin", "Camera", "Camera", (2141,), 'skipAPI "AE", "FxPlug"'),
    ("Point3", "Camera_translation", "Translation", (2142, 2143, 2144, 2145, 2146),
     'defaultCameraPosition true; skipAPI "AE", "FxPlug"'),
    ("Angle3D", "Camera_rotation", "Rotation", (2198, 2199, 2200, 2201), 'skipAPI "AE", "FxPlug"'),
    ("Point3", "Camera_pivot", "Pivot", (2159, 2160, 2151, 2152, 2153), 'skipAPI "AE", "FxPlug"'),
    ("Checkbox", "Camera_useTarget", "Use Target", (2155,), 'default false; skipEditor "!DaVinci"'),
    ("Point3", "Camera_target", "Target", (2161, 2162, 2156, 2157, 2158), 'skipEditor "!DaVinci"'),
    ("FloatSlider", "Camera_angleOfView", "Angle Of View", (2154,),
     'validMin 0.001; validMax 175; displayMin 0; displayMax 90; precision 1; default 45; '
     'skipAPI "AE", "FxPlug"; skipEditor "Nuke"'),
    ("FloatSlider", "Camera_focalLength", "Focal Length", (2165,),
     'displayMin 5; displayMax 100; precision 1; default 50; skipEditor "!Nuke"'),
    ("FloatSlider", "Camera_horizontalAperture", "Horizontal Aperture", (2166,),
     'displayMin 0.1; displayMax 100; precision 1; default 24.576; skipEditor "!Nuke"'),
    ("FloatSlider", "Camera_verticalAperture", "Vertical Aperture", (2167,),
     'displayMin 0.1; displayMax 100; precision 1; default 18.672; skipEditor "!Nuke"'),
    ("FloatSlider", "Camera_clipPlaneNear", "Clip Plane Near", (2202,),
     'flags XCoordinate; validMin 10; displayMin 0; displayMax 1000; precision 1; default 100; skipAPI "AE", "FxPlug"'),
    ("FloatSlider", "Camera_clipPlaneFar", "Clip Plane Far", (2203,),
     'flags XCoordinate; validMin 10; displayMin 0; displayMax 1000000; precision 1; default 1000000; '
     'skipAPI "AE", "FxPlug"'),
    ("GroupEnd", "Camera_groupEnd", "Camera", (2147,), 'skipAPI "AE", "FxPlug"'),
    ("GroupBegin", "RenderSettings", "Render Settings", (863,), ""),
    ("OutputDepth", "RenderSettings_depth", "Depth", (2206,), ""),
    ("IntSlider", "RenderSettings_maxSphericalHarmonics", "Max Spherical Harmonics", (2208,),
     "validMin 0; validMax 3; displayMin 0; displayMax 3; default 3"),
    ("FloatSlider", "RenderSettings_clipPlaneNear", "Clip Plane Near", (2204,),
     'flags XCoordinate; validMin 10; displayMin 0; displayMax 1000; precision 1; default 100; skipAPI "OpenFX"'),
    ("FloatSlider", "RenderSettings_clipPlaneFar", "Clip Plane Far", (2205,),
     'flags XCoordinate; validMin 10; displayMin 0; displayMax 1000000; precision 1; default 1000000; '
     'skipAPI "OpenFX"'),
    ("GroupBegin", "RenderSettings_drawZDepth", "Draw Z Depth", (864,), ""),
    ("Checkbox", "RenderSettings_drawZDepth_drawZDepthEnabled", "Draw Z Depth Enabled", (865,), ""),
    ("FloatSlider", "RenderSettings_drawZDepth_zDepthNear", "Z Depth Near", (866,),
     "flags XCoordinate; validMin 0; displayMin 0; displayMax 1000; precision 1; default 100"),
    ("FloatSlider", "RenderSettings_drawZDepth_zDepthFar", "Z Depth Far", (867,),
     "flags XCoordinate; validMin 0; displayMin 0; displayMax 1000; precision 1; default 10000"),
    ("GroupEnd", "RenderSettings_drawZDepth_groupEnd", "Draw Z Depth", (868,), ""),
    ("GroupEnd", "RenderSettings_groupEnd", "Render Settings", (869,), ""),
    ("Button", "Export", "Export", (1696,), ""),
    ("GroupBegin", "Debug", "Debug", (316,), 'skipConfigs "Release"'),
    ("IntSlider", "Debug_startSplatIndex", "Start Splat Index", (686,),
     'validMin 0; displayMin 0; displayMax 100000; skipConfigs "Release"'),
    ("IntSlider", "Debug_splatsCount", "Splats Count", (687,),
     'validMin -1; displayMin 0; displayMax 100000; default -1; skipConfigs "Release"'),
    ("Button", "Debug_captureGAPICalls", "Capture GAPI Calls", (318,), 'skipConfigs "Release"'),
    ("Button", "Debug_captureRenderState", "Capture Render State", (319,), 'skipConfigs "Release"'),
    ("GroupEnd", "Debug_groupEnd", "Debug", (320,), 'skipConfigs "Release"'),
]

# The entry in front of the effect's own: the host's input layer. It defines nothing to the
# host (the layer exists already) and takes host index 0; its id is used by no other entry.
INPUT_ENTRY = ("SourceClip", "Input", "Input", (2209,), "")

# Unique ids of the model groups (see `unique_ids.py` for how the series are laid out).
# Main-series blocks of model groups 1 to 5: (number of positions, first id of groups 1 to 5).
MAIN_SERIES_BLOCKS_1_TO_5 = [
    (3, (1, 106, 211, 333, 442)),          # offsets 0-2
    (1, (858, 859, 860, 861, 862)),        # 3
    (1, (626, 627, 628, 629, 630)),        # 4
    (1, (4, 109, 214, 336, 445)),          # 5
    (1, (631, 632, 633, 634, 635)),        # 6
    (1, (9, 114, 219, 341, 450)),          # 7
    (3, (6, 111, 216, 338, 447)),          # 8 x, y, z
    (4, (13, 118, 223, 345, 454)),         # 9-12
    (1, (698, 699, 700, 701, 702)),        # 13
    (13, (17, 122, 227, 349, 458)),        # 14-26
    (2, (40, 145, 250, 372, 481)),         # 27, 36
    (1, (656, 660, 664, 668, 672)),        # 37
    (5, (42, 147, 252, 374, 483)),         # 38-42
    (1, (321, 322, 323, 379, 488)),        # 43
    (10, (47, 152, 257, 380, 489)),        # 44-53
    (1, (657, 661, 665, 669, 673)),        # 54
    (2, (676, 678, 680, 682, 684)),        # 55-56
    (11, (57, 162, 267, 390, 499)),        # 57-67
    (4, (728, 754, 780, 806, 832)),        # 68-71
    (1, (871, 872, 873, 874, 875)),        # 72
    (21, (733, 759, 785, 811, 837)),       # 73-79, 80 x, y, z, 81-91
    (1, (68, 173, 278, 401, 510)),         # 92
    (1, (658, 662, 666, 670, 674)),        # 93
    (13, (69, 174, 279, 402, 511)),        # 94-106
    (1, (659, 663, 667, 671, 675)),        # 107
    (6, (82, 187, 292, 415, 524)),         # 108-113
    (1, (556, 570, 584, 598, 612)),        # 114
    (8, (562, 576, 590, 604, 618)),        # 115-122
    (10, (95, 200, 305, 428, 537)),        # 123-132
    (1, (30, 135, 240, 362, 471)),         # 133
    (1, (688, 689, 690, 691, 692)),        # 134
    (1, (693, 694, 695, 696, 697)),        # 135
    (1, (38, 143, 248, 370, 479)),         # 136
    (1, (31, 136, 241, 363, 472)),         # 137
    (1, (551, 552, 553, 554, 555)),        # 138
    (6, (32, 137, 242, 364, 473)),         # 139-141, 142 x, y, z
    (1, (39, 144, 249, 371, 480)),         # 143
    (5, (703, 708, 713, 718, 723)),        # 144-148
    (1, (105, 210, 315, 441, 550)),        # 149
]
