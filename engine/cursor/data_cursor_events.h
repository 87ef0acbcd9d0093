#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace koralind::engine {

// Why a restructure could not carry a value over.
enum TDataLossCause {
    dlUnknown,
    dlKeyViolation,
    dlValidityCheckFail,
    dlFieldDeletion,
    dlFieldConversion
};

// The cursor's callbacks. A callback holds whatever context it needs; an empty one is not called.
// Asked when an encrypted table's password is unknown to the session: true after adding one to
// the session, to try again.
using TPasswordEvent = std::function<bool()>;
// (current record or step, percent done) of repair, index build, copy, optimise and
// restructure.
using TProgressEvent = std::function<void(std::int32_t current, std::int32_t percentDone)>;
// (upgrade step text, percent done) of an upgrade.
using TUpgradeProgressEvent =
    std::function<void(const std::string& upgradeStep, std::int32_t percentDone)>;
using TLogEvent = std::function<void(const std::string& message)>;
// A restructure asks whether to go on after a loss; stopAsking ends the questions.
using TDataLostEvent = std::function<void(TDataLossCause cause, const std::string& context,
                                          bool& continueRestructure, bool& stopAsking)>;

struct TCursorEvents {
    TPasswordEvent Password;
    TProgressEvent RepairProgress;
    TLogEvent RepairLog;
    TUpgradeProgressEvent UpgradeProgress;
    TLogEvent UpgradeLog;
    TProgressEvent IndexProgress;
    TProgressEvent CopyProgress;
    TProgressEvent OptimizeProgress;
    TProgressEvent RestructureProgress;
    TDataLostEvent DataLost;

    // What closing a cursor forgets: every callback but the two of upgrades, which are set
    // around an upgrade's own close and reopen.
    void ClearOnClose() {
        const TUpgradeProgressEvent upgradeProgress = std::move(UpgradeProgress);
        const TLogEvent upgradeLog = std::move(UpgradeLog);
        *this = TCursorEvents{};
        UpgradeProgress = upgradeProgress;
        UpgradeLog = upgradeLog;
    }
};

}  // namespace koralind::engine
