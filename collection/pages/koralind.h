#pragma once

#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "collection/controls/common/group_panel.h"
#include "collection/controls/common/panel.h"
#include "collection/controls/tabs/gs_custom_pages.h"
#include "collection/template/field_controls.h"
#include "collection/template/template_fields.h"
#include "collection/template/template_objects.h"
#include "platform/component.h"
#include "platform/db/data_source.h"
#include "sql/database.h"

class QDialog;
class QTreeWidget;
class QTreeWidgetItem;

namespace koralind::script {
class TQXScripter;
}

namespace koralind::collection {

class TTemplateElement;
class TDesignerTree;
class THTMLabel;
enum class TFieldKind;

enum class TVeskViewMode { vvmRecord, vvmList, vvmGrid, vvmTree, vvmCard, vvmHTML };

// The collection engine of a window: it builds the edit pages of the open collection from the
// collection's template into a parent widget (BuildPages): a page control with one page per
// template Page, a toolbar with the template's buttons, and on every page the template's groups
// of data-aware field controls, in columns, bound to the collection's data source. The template's
// VBScript gets a scripter of its own that knows the built controls by their template names and
// whose routines run on the controls' events.
//
// State: opened from the start of a build until CloseCollection. The pages of a build live until
// the next build or CloseCollection; the scripter of a build until the next build (owned by the
// engine's owner). EditInDialog builds a second set into a modal dialog, with a scripter of its
// own, and leaves the pages and scripter of the window as they were.
//
// Templates come from other people (the online library among them): their pictures are decoded
// within the image reader's allocation limit (one that does not decode is left out), their
// captions render as self-contained rich text, and their script runs here without a question
// (the online library asks before it installs a template).
class TKoralind : public platform::TComponent {
public:
    explicit TKoralind(platform::TComponent* owner);
    ~TKoralind() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    // ---- Properties ----------------------------------------------------------------------------
    TVeskViewMode ViewMode() const { return viewMode_; }
    void SetViewMode(TVeskViewMode mode) { viewMode_ = mode; }
    sql::TOSTRELDatabase* Connection() const { return connection_; }
    void SetConnection(sql::TOSTRELDatabase* connection);
    platform::db::TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(platform::db::TDataSource* source);
    // The open collection's id (CID); -1 for none.
    std::int32_t Collection() const { return collection_; }
    void SetCollection(std::int32_t cid) { collection_ = cid; }
    // The designer tree a build mirrors the template into (root, then the category nodes for
    // tables, collections, lists and reports under it); none by default.
    QTreeWidget* CollectionTree() const { return collectionTree_; }
    void SetCollectionTree(QTreeWidget* tree);
    // True: the template is the open collection's; false: templatefilename or templatestring.
    // Also lets text edits add new values to their pick lists.
    bool UseDatabase() const { return useDatabase_; }
    void SetUseDatabase(bool use) { useDatabase_ = use; }
    const std::string& templatefilename() const { return templateFileName_; }
    void Settemplatefilename(std::string fileName) { templateFileName_ = std::move(fileName); }
    // A build consumes it: empty afterwards.
    const std::string& templatestring() const { return templateString_; }
    void Settemplatestring(std::string xml) { templateString_ = std::move(xml); }
    bool BuildTables() const { return buildTables_; }
    void SetBuildTables(bool build) { buildTables_ = build; }
    bool DropExistingTables() const { return dropExistingTables_; }
    void SetDropExistingTables(bool drop) { dropExistingTables_ = drop; }
    bool opened() const { return opened_; }

    // What the last build made (none before a build and after CloseCollection).
    TGSPages* PageControl() const { return pageControl_.data(); }
    TPanel* ToolbarPanel() const { return toolbarPanel_.data(); }
    script::TQXScripter* FieldScripter() const { return fieldScripter_; }
    tcmVesk* TemplateHeader() const { return templateHeader_; }
    const std::string& CollectionTID() const { return collectionTID_; }

    // The window the edit dialog belongs to (centred on the screen either way).
    QWidget* DialogParent = nullptr;
    // Shows the edit dialog modally and answers its result (QDialog::Accepted for OK). Tests
    // answer the dialog through it; by default it runs the dialog's own loop.
    std::function<int(QDialog& dialog)> RunDialog;

    // ---- Operations ----------------------------------------------------------------------------
    // The program's folder, whose "icons" folder receives the icons of installed templates.
    std::string ProgramFolder;
    // Stores the template of templatefilename, else templatestring (template_installation.h).
    void InstallTemplate();
    // A new collection from an installed template (collection_creation.h); its id.
    std::int32_t CreateCollection(const std::string& templateId, const std::string& friendlyName);
    void AddFieldRecord(std::int32_t cid, const tcmField& field);

    // Builds the pages into parent (stacked below what its vertical layout holds, or in a new
    // one). Template faults raise ETemplateError, names that are no identifiers or are taken
    // raise EComponentError; what was built until then stays for CloseCollection.
    bool BuildPages(QWidget& parent);
    // Frees the built pages; the scripter stays until the next build.
    void CloseCollection();
    // Edits the current record in a modal dialog of its own pages; OK posts a record in edit.
    void EditInDialog();

    TGSPage* AddPage(const std::string& name);
    TGroupPanel* AddGroup(const std::string& name, int height, int columns);
    // The resize handler of a group panel: re-flows its children by their column (Tag).
    void GroupResize(platform::TObject* sender);
    // The exit handler of text edits: a new value of the edit's pick list is stored.
    void AddPickListChoice(platform::TObject* sender);
    // The drop-down button of text edits: the pick list's values, sorted, in the pop-up list.
    void FillPickListDropDown(platform::TObject* sender);
    // The change handler of edits, memos, money and date fields; the script's change routine
    // runs before it.
    void EditChange(platform::TObject* sender);

    void PlaceEdit(TCollectionEdit& control);
    void PlaceMoneyEdit(TCollectionMoneyEdit& control);
    void PlaceRadioGroup(TCollectionRadioGroup& control);
    void PlaceMemo(TCollectionMemo& control);
    void PlaceDateEdit(TCollectionDateEdit& control);
    void PlaceUpDown(TCollectionUpDown& control);
    void PlaceLinkEdit(TCollectionURLEdit& control);
    void PlaceCheckbox(TCollectionCheckbox& control);
    void PlaceColumnList(TCollectionColumnEdit& control);
    void PlaceCheckList(TCollectionChecklist& control);
    void PlacePicture(TCollectionPicture& control);

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    struct TEditSettings;

    // BuildPages' steps.
    void CreatePageControl(QWidget& parent);
    std::string LoadTemplateText();
    void ReplaceScripter();
    void BuildCollection(const TTemplateElement& collection);
    void BuildButtons(const TTemplateElement& collection);
    void BuildGroup(const TTemplateElement& group);
    void BuildFieldControl(const TTemplateElement& edit);
    template <typename Control>
    Control& NewFieldControl(const TEditSettings& settings);
    void AddNamedObject(platform::TComponent& component, const std::string& name);
    void AddEventItem(platform::TComponent& component, const std::string& event,
                      const std::string& routine, bool callExisting);

    // The common steps of every placement; kindSettings runs before the data field is set.
    void Place(TControl& control, TDBControl& data, TFieldKind kind, int column,
               const std::string& fieldName, const std::string& caption,
               const std::function<void(THTMLabel* label)>& kindSettings);
    // Grows the current group so that nothing of its fields is cut off.
    void FitGroupToFields(TGroupPanel& group);
    std::int32_t ColumnOf(const TControl& control) const;

    TVeskViewMode viewMode_ = TVeskViewMode::vvmRecord;
    sql::TOSTRELDatabase* connection_ = nullptr;
    platform::db::TDataSource* dataSource_ = nullptr;
    std::int32_t collection_ = -1;
    QTreeWidget* collectionTree_ = nullptr;
    bool useDatabase_ = false;
    std::string templateFileName_;
    std::string templateString_;
    bool buildTables_ = false;
    bool dropExistingTables_ = false;
    bool opened_ = false;

    QPointer<TGSPages> pageControl_;
    QPointer<TPanel> toolbarPanel_;
    script::TQXScripter* fieldScripter_ = nullptr;
    tcmVesk* templateHeader_ = nullptr;
    std::string collectionTID_;
    TGSPage* currentPage_ = nullptr;
    TGroupPanel* currentGroup_ = nullptr;
    std::int32_t groupColumns_ = 1;
    std::array<int, 3> columnTop_{};
    std::int32_t editHeight_ = 150;
    std::int32_t editBorderStyle_ = 0;
    std::unique_ptr<TDesignerTree> designer_;
};

}  // namespace koralind::collection
