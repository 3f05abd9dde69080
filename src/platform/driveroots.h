#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velmora {

// The roots of the machine's local drives ("C:\", "D:\"), against which an address without a
// scheme is taken for a local path. Systems without drive letters have none.
class DriveRootSource {
  public:
    virtual ~DriveRootSource() = default;
    virtual std::vector<std::string> DriveRoots() const = 0;
};

// Linux and every other system without drive letters.
class NoDriveRoots : public DriveRootSource {
  public:
    std::vector<std::string> DriveRoots() const override { return {}; }
    static const NoDriveRoots& Instance() {
        static const NoDriveRoots instance;
        return instance;
    }
};

}  // namespace velmora
