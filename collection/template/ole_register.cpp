/*
 * Publishes FileName as a property of the component and refuses every registration: Process, and
 * RegisterServer through it, returns false without looking at FileName.
 */
#include "collection/template/ole_register.h"

#include "collection/template/member_publisher.h"

namespace koralind::collection::toolbox {

const platform::TClassInfo& TOleRegister::StaticClassInfo() {
    static const platform::TClassInfo info =
        TMemberPublisher<TOleRegister>("TOleRegister", &TComponent::StaticClassInfo())
            .String("FileName", &TOleRegister::FileName)
            .Build();
    return info;
}

bool TOleRegister::Process(bool /*unregister*/) const {
    return false;
}

}  // namespace koralind::collection::toolbox
