/*
 * Finds disagreements in a header, its field descriptors and the file size, reports each through
 * the caller's actions and, unless only verifying, mends them in memory. HeaderRepair::Run takes
 * the fields in order, since the place of each depends on the sizes of those before it, and then
 * the table's values, which are computed from the descriptors. The finding helpers both report and
 * tell the caller whether to fix, so one path serves both modes. Separate from this,
 * FieldCountOfDescriptors looks for a better field count when the header's own does not match its
 * record size.
 */
#include "engine/format/data_header_repair.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/base/string_helpers.h"
#include "engine/format/data_file_check.h"
#include "engine/format/field_types.h"
#include "engine/format/record_layout.h"
#include "engine/lang/language_support.h"
#include "platform/utf8.h"

namespace koralind::engine {
namespace {

std::string CutName(std::string_view name) {
    return platform::Utf8Prefix(name, kFieldNameLength);
}

// The types to which HasValidDeclaredSize grants a size other than 0. The two lists must stay in
// step, or RepairField would set a size that the check refuses.
bool IsStringLikeType(std::uint8_t type) {
    return type == fldString || type == fldBytes || type == fldRawDeclared;
}

// A counter no other process can hold, so that each one sees the repaired file as changed.
std::int32_t ChangeCounterAfterRepair(std::int32_t nextRecord) {
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Added as unsigned 32-bit numbers, so that overflow wraps: 4,294,967,290 + 10 gives 4. The
    // signed result may be negative.
    const auto sum =
        static_cast<std::uint32_t>(ticks.count()) + static_cast<std::uint32_t>(nextRecord);
    return static_cast<std::int32_t>(sum);
}

// Keeps references to header, fields and actions, which must outlive it. An object is good for one
// Run, as originalKeys_ is only appended to.
class HeaderRepair {
public:
    HeaderRepair(TDataHeader& header, std::vector<TFieldDescriptor>& fields, bool verifyOnly,
                 const THeaderRepairActions& actions)
        : header_(header), fields_(fields), verifyOnly_(verifyOnly), actions_(actions) {}

    void Run() {
        // Done first, in both modes and without a finding, because the running offset and the
        // record size build on the stored sizes.
        for (TFieldDescriptor& field : fields_) SetStoredSize(field);
        if (!verifyOnly_) header_.Version = kDataFileVersion;
        // Taken before any name is changed, in the order of fields_, so that RepairName can still
        // judge each name as it was read.
        for (const TFieldDescriptor& field : fields_)
            originalKeys_.push_back(FieldNameKey(field.FieldName));
        std::uint32_t running = kFirstFieldOffset;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            RepairField(i, running);
            // Must follow RepairField, which may change the stored size: the next field's offset
            // is counted from the size this field has now.
            if (HasRecordPlace(fields_[i])) running += fields_[i].StoredSize + 1u;
        }
        RepairTable();
        if (verifyOnly_) return;
        header_.ChangeCounter = ChangeCounterAfterRepair(header_.NextRecord);
        // Nothing here checks the links of the free-record list, so it is emptied. Deleted records
        // stay in the file and still count in NextRecord.
        header_.FreeHead = 0;
        header_.Modified = true;
    }

private:
    std::string_view Ending() const { return verifyOnly_ ? kNotFixedEnding : kFixedEnding; }

    // Reports the finding with the mode's ending; true when it is to be fixed.
    // A damaged length byte can make a name of 255 characters: shown whole, it would push the
    // line's ending past the log's 255 characters, and the finding would read as no fault.
    static std::string ShownName(const TFieldDescriptor& field) {
        constexpr std::size_t kShownNameLength = 128;
        return field.FieldName.substr(0, kShownNameLength);
    }

    // Meant to stand after && behind a failed rule: the report is made in both modes, while the
    // fix in the body of the if runs only when not verifying.
    bool FieldFinding(std::string_view text, const TFieldDescriptor& field) {
        Report(std::string(text) + ShownName(field) + std::string(Ending()));
        return !verifyOnly_;
    }

    void Report(const std::string& text) { actions_.Report(text); }

    void RepairField(std::size_t index, std::uint32_t running) {
        TFieldDescriptor& field = fields_[index];
        const std::uint16_t position = static_cast<std::uint16_t>(index + 1);
        // The name comes first, so that in a fixing run the later findings on this field show its
        // repaired name.
        RepairName(index, position);
        // No other value tells the type, so this is only reported. The rules below still run, and
        // for an unknown type the size rule demands 0.
        if (field.FieldType == fldUnknown)
            Report("Invalid field data type (unknown) for field " + ShownName(field) +
                   std::string(kCannotFixEnding));
        if (!HasValidDeclaredSize(field) &&
            FieldFinding("Invalid field length for field ", field)) {
            // A string field of size 251 goes to 250, an fldBCD field of size 4 to 0. The stored
            // size depends on the declared one and is set again at once.
            field.Size = IsStringLikeType(field.FieldType) ? kMaxDeclaredSize : 0;
            SetStoredSize(field);
        }
        RepairValueTexts(field);
        if (!HasValidDecimals(field) && FieldFinding("Invalid field decimals for field ", field)) {
            field.Decimals = 0;
            SetStoredSize(field);
        }
        // running covers only the fields before this one, so a size mended in an earlier field can
        // surface here as an offset finding.
        const std::uint32_t offset = ExpectedFieldOffset(field, running);
        if (field.Offset != offset && FieldFinding("Invalid field offset for field ", field))
            field.Offset = static_cast<std::uint16_t>(offset);
        if (field.FieldNumber != position && FieldFinding("Invalid field number for field ", field))
            field.FieldNumber = position;
    }

    // The blank, first-character and length checks look at the name as it was read; the
    // duplicate check at the name as fixed so far, against the other names as they are now, so
    // that every fixed name is unique and the repaired table passes the check.
    void RepairName(std::size_t index, std::uint16_t position) {
        TFieldDescriptor& field = fields_[index];
        const std::string& original = originalKeys_[index];
        if (original.empty()) {
            Report("Invalid field name (blank) for field # " + std::to_string(position) +
                   std::string(Ending()));
            if (!verifyOnly_)
                field.FieldName = std::string(kRepairedNamePrefix) + std::to_string(position);
        }
        // A blank name fails here too, and the empty test also guards front(). In a fixing run the
        // name just given gets an underscore in front: blank field 3 becomes "_", the prefix and
        // "3".
        if ((original.empty() || !IsIdentStartChar(original.front())) &&
            FieldFinding("Invalid field name (first character) for field ", field))
            field.FieldName = CutName("_" + field.FieldName);
        if (original.size() > kFieldNameLength &&
            FieldFinding("Invalid field name (too long) for field ", field))
            field.FieldName = CutName(field.FieldName);
        // Comes last because the cuts above can make two names equal. When fields 1 and 2 are both
        // "ID", a fixing run renames field 1 to "_1ID", and field 2 then keeps its name without a
        // finding; a verifying run reports both.
        if (HasDuplicateName(index, field.FieldName) &&
            FieldFinding("Invalid field name (duplicate) for field ", field))
            field.FieldName = UniqueName(index, position);
    }

    bool HasDuplicateName(std::size_t index, std::string_view name) const {
        const std::string key = FieldNameKey(name);
        // The other names' keys are computed afresh, not taken from originalKeys_, since earlier
        // fields may have been renamed by now.
        for (std::size_t other = 0; other < fields_.size(); ++other)
            if (other != index && FieldNameKey(fields_[other].FieldName) == key) return true;
        return false;
    }

    // "_" and the position before the name (a name may not begin with a digit), with a further
    // counter in the rare case that this is taken too.
    std::string UniqueName(std::size_t index, std::uint16_t position) const {
        const std::string name = fields_[index].FieldName;
        // The distinguishing part goes in front, so that cutting a long name drops its end and not
        // the number. Field 3 "Total" becomes "_3Total" or, if that is taken, "_3_1Total".
        std::string candidate = CutName("_" + std::to_string(position) + name);
        for (int attempt = 1; HasDuplicateName(index, candidate); ++attempt)
            candidate =
                CutName("_" + std::to_string(position) + "_" + std::to_string(attempt) + name);
        return candidate;
    }

    void RepairValueTexts(TFieldDescriptor& field) {
        bool validDefault = false;
        bool validMin = false;
        bool validMax = false;
        {
            // All three texts are judged inside this block, so the settings object is destroyed
            // before a finding reaches the caller's Report.
            TLanguageSettings settings;
            GetLanguageSettings(header_.LanguageID, header_.SortID, settings);
            validDefault = IsValidDefaultValue(field, settings);
            validMin = IsValidMinValue(field, settings);
            validMax = IsValidMaxValue(field, settings);
        }
        if (!validDefault && FieldFinding("Invalid default value for field ", field))
            field.DefaultValue.clear();
        if (!validMin && FieldFinding("Invalid minimum value for field ", field))
            field.MinValue.clear();
        if (!validMax && FieldFinding("Invalid maximum value for field ", field))
            field.MaxValue.clear();
    }

    // Reports a table finding with the mode's ending; true when it is to be fixed.
    bool TableFinding(std::string_view text) {
        Report(std::string(text) + (verifyOnly_ ? ", error not fixed" : ", error fixed"));
        return !verifyOnly_;
    }

    void RepairTable() {
        // Records of no field at all say nothing about where the records are.
        if (fields_.empty()) Report("Invalid field count" + std::string(kCannotFixEnding));
        // The record size is settled first, since the remainder and the record count below are
        // both measured with it.
        const std::uint16_t recordSize = RepairRecordSize();
        const std::uint64_t base = DataAreaOffset(fields_.size());
        const std::uint64_t fileSize = actions_.FileSize();
        // A file that ends before the data area counts as having no records, which leads to
        // NextRecord 1; a plain subtraction would wrap.
        const std::uint64_t bytes = fileSize > base ? fileSize - base : 0;
        const std::uint64_t remainder = recordSize == 0 ? 0 : bytes % recordSize;
        if (remainder != 0 &&
            TableFinding("Physical records not aligned on even record size boundaries"))
            actions_.CutPartialRecord(remainder);
        // Division drops the partial record, so the file size need not be asked for again after
        // the cut. With record size 100 and 350 bytes, 50 are cut, whole is 3 and NextRecord
        // becomes 4.
        const std::uint64_t whole = recordSize == 0 ? 0 : bytes / recordSize;
        // Widened before the subtraction, so a NextRecord of 0 turns into a huge unsigned number
        // that matches no count and is reported.
        if (whole != static_cast<std::uint64_t>(std::int64_t{header_.NextRecord} - 1) &&
            TableFinding("Physical record count not correct"))
            header_.NextRecord = static_cast<std::int32_t>(whole + 1);
        const std::uint16_t blobFields = CountBlobFields(fields_);
        if (header_.BlobFieldCount != blobFields &&
            TableFinding("Invalid BLOB field count in table header"))
            header_.BlobFieldCount = blobFields;
    }

    // The record size the records are measured with from here on: the computed one, unless no
    // header can hold it.
    std::uint16_t RepairRecordSize() {
        const std::uint32_t computed = ComputeRecordSize(fields_);
        // Compared while still 32 bits wide, before the narrowing below could hide an excess. The
        // header's own size then serves to measure the records.
        if (computed > kMaxRecordSize) {
            Report("Invalid physical record length" + std::string(kCannotFixEnding));
            return header_.RecordSize;
        }
        if (header_.RecordSize != computed &&
            TableFinding("Invalid physical record length in table header"))
            header_.RecordSize = static_cast<std::uint16_t>(computed);
        // Returned even when a verifying run leaves another size in the header, so the records are
        // measured by the descriptors in both modes.
        return static_cast<std::uint16_t>(computed);
    }

    TDataHeader& header_;
    std::vector<TFieldDescriptor>& fields_;
    bool verifyOnly_;
    const THeaderRepairActions& actions_;
    std::vector<std::string> originalKeys_;
};

}  // namespace

void RepairDataHeader(TDataHeader& header, std::vector<TFieldDescriptor>& fields, bool verifyOnly,
                      const THeaderRepairActions& actions) {
    if (!verifyOnly) {
        HeaderRepair(header, fields, false, actions).Run();
        return;
    }
    // Even a verifying Run writes stored sizes into its fields, so it gets copies and the caller's
    // data stays as it was.
    TDataHeader headerCopy = header;
    std::vector<TFieldDescriptor> fieldsCopy = fields;
    HeaderRepair(headerCopy, fieldsCopy, true, actions).Run();
}

bool DataHeaderRepairable(const TDataHeader& header, std::span<const TFieldDescriptor> fields,
                          std::uint64_t fileSize) {
    bool repairable = true;
    // CutPartialRecord is left unset: it is called only after TableFinding answers true, which a
    // verifying run never does.
    THeaderRepairActions actions;
    actions.Report = [&repairable](std::string_view text) {
        // The verdict hangs on the ending of the text, so findings beyond repair must keep
        // kCannotFixEnding last. These are an unknown field type, an empty field list and a record
        // size above the maximum.
        if (text.ends_with(kCannotFixEnding)) repairable = false;
    };
    actions.FileSize = [fileSize] { return fileSize; };
    TDataHeader headerCopy = header;
    std::vector<TFieldDescriptor> fieldsCopy(fields.begin(), fields.end());
    HeaderRepair(headerCopy, fieldsCopy, true, actions).Run();
    return repairable;
}

bool FieldCountFits(const TDataHeader& header, std::span<const TFieldDescriptor> held) {
    // The count is compared with held.size() first, because first() may not be asked for more
    // descriptors than there are.
    return header.FieldCount >= 1 && header.FieldCount <= held.size() &&
           ComputeRecordSize(held.first(header.FieldCount)) == header.RecordSize;
}

std::optional<std::uint16_t> FieldCountOfDescriptors(const TDataHeader& header,
                                                     std::span<const TFieldDescriptor> held) {
    // No value means either that the header's count already fits or that no better one was found.
    if (FieldCountFits(header, held)) return std::nullopt;
    std::size_t count = 0;
    // Counts the leading descriptors that are numbered 1, 2, 3 and so on and have a known type.
    // Numbers 1, 2, 3, 7 give 3.
    while (count < held.size() && count < kMaxFieldCount &&
           held[count].FieldNumber == count + 1 && held[count].FieldType > fldUnknown &&
           held[count].FieldType <= fldRawDeclared)
        ++count;
    // The run is accepted only if its record size equals the one in the header, so that a second
    // value confirms the count.
    if (count == 0 || ComputeRecordSize(held.first(count)) != header.RecordSize) return std::nullopt;
    return static_cast<std::uint16_t>(count);
}

}  // namespace koralind::engine
