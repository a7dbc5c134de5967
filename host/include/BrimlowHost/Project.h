#pragma once

namespace brimlow::host {

// The host's project: folders, items, compositions, layers and streams.
class Project {
public:
    Project();
    ~Project();
};

} // namespace brimlow::host
