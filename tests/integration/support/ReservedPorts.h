#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rurovaz::integration {

// Ports that no other rig on the machine holds while these are held, that nothing listens on or is bound to on any
// address when they are taken, and that lie below the system's range of ephemeral ports, so that neither an
// outgoing connection nor a port-0 listener of another test can take one in the meantime. Each is held by a lock
// on a file of its own in a folder all rigs share; the locks go with the object (or the process).
class ReservedPorts {
public:
    // Throws std::runtime_error when not enough ports can be had.
    explicit ReservedPorts(size_t count);
    ~ReservedPorts();
    ReservedPorts(const ReservedPorts&) = delete;
    ReservedPorts& operator=(const ReservedPorts&) = delete;

    uint16_t operator[](size_t index) const { return ports_.at(index); }

private:
    std::vector<uint16_t> ports_;
    std::vector<int> locks_;
};

}  // namespace rurovaz::integration
