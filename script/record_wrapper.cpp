/*
 * Gives record wrappers their class info and finds the wrapper behind a dispatch.
 */
#include "script/record_wrapper.h"

namespace koralind::script {

const platform::TClassInfo& TQXRecordWrapper::StaticClassInfo() {
    static const platform::TClassInfo info("TQXRecordWrapper",
                                           &platform::TPersistent::StaticClassInfo(), {});
    return info;
}

TQXRecordWrapper* RecordWrapperOf(const IDispatch* dispatch) {
    // The dynamic_cast turns an object of another class into null.
    return dynamic_cast<TQXRecordWrapper*>(WrappedObject(dispatch));
}

}  // namespace koralind::script
