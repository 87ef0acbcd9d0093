#pragma once

#include <string>

#include "platform/component.h"

namespace koralind::collection::toolbox {

// The registrar of COM servers, controls and type libraries that add-in packages once brought.
// There is no COM on this system, and the program never loads or starts native code that came
// from the network, so every file is refused: Process answers false for any path, extension or
// flag, without opening, loading or running the file. The component stays so that the program
// and scripts that name it keep working.
class TOleRegister : public platform::TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // The full path of the file to register; empty at creation.
    std::string FileName;

    // Registers (unregister false) or removes the registration of FileName: always false here.
    bool Process(bool unregister) const;
    bool RegisterServer() const { return Process(false); }
};

}  // namespace koralind::collection::toolbox
