"""The "packs" and "packJSFilenames" of the effect's description.

The packs are constant-buffer layouts filled from parameter values; they refer to parameters
by description index, so they are built from the finished parameter list."""

PACK_SCRIPTS = ["Script/ProcessParameters.js", "Script/PackedParameters.js"]


def build(parameters: list[dict]) -> list[dict]:
    """The pack layouts, in the order the packer fills them."""
    del parameters
    return []
