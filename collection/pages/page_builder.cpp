// The build of an edit page from a template: the page control and toolbar, the scripter of the
// template's script, and per Collection its buttons, pages, groups and field controls.

#include <QBoxLayout>
#include <QLayout>

#include "collection/controls/common/speed_button.h"
#include "collection/controls/picture/jpeg_codec.h"
#include "collection/install/database_access.h"
#include "collection/pages/designer_tree.h"
#include "collection/pages/koralind.h"
#include "collection/pages/page_layout.h"
#include "collection/template/template_document.h"
#include "collection/template/template_reader.h"
#include "platform/class_info_builder.h"
#include "platform/db/dataset.h"
#include "script/scripter/scripter.h"

namespace koralind::collection {
namespace {

using platform::TObject;

constexpr const char* kScriptLanguage = "VBScript";

// The bytes go through DecodePicture to an image and from there to a pixmap. A null image gives a
// null pixmap, which is why BuildFieldControl tests its glyph with isNull before using it.
QPixmap TemplatePicture(const std::string& bytes) {
    return QPixmap::fromImage(DecodePicture(QByteArray::fromStdString(bytes)));
}

}  // namespace

// What the field-control step reads of an Edit, whatever its kind.
struct TKoralind::TEditSettings {
    std::string Name;
    std::string Field;
    std::string Caption;
    // Counted from 1; PlaceField gives no tops to a field whose column lies outside 1 to 3.
    std::int32_t Column = 1;
    std::string ChangeEvent;
    // This and ButtonPicture are filled for a tcmedit alone; for the other kinds they stay empty.
    std::string ButtonClickEvent;
    std::string ButtonPicture;
    std::string ListName;
    // A column list's captions up to the last one given; those below it that are empty stay so.
    std::vector<std::string> ColumnCaptions;
};

namespace {

// Copies what the edit's class has. The requires tests are settled at compile time, so a kind
// without, say, a Height member leaves the caller's value standing: BuildFieldControl presets 150
// and such a kind keeps it.
template <typename Kind>
void CopySettings(const Kind& edit, std::string& name, std::string& field, std::string& caption,
                  std::int32_t& column, std::string& listName, std::int32_t& height) {
    // Name and column are read without a test, so a kind passed to VisitEdit must have both
    // members or this does not compile.
    name = edit.ComponentName;
    column = edit.Column;
    if constexpr (requires { edit.Field; }) field = edit.Field;
    if constexpr (requires { edit.Caption; }) caption = edit.Caption;
    if constexpr (requires { edit.ListName; }) listName = edit.ListName;
    if constexpr (requires { edit.Height; }) height = edit.Height;
}

// Calls visit with the edit as its own class.
template <typename Visit>
void VisitEdit(const tcmFieldClass& edit, Visit&& visit) {
    // The first cast that succeeds ends the search. A class missing from this list is not visited
    // and its settings keep their defaults, so a new kind needs a line here as well as a branch in
    // BuildFieldControl.
    if (const auto* e = dynamic_cast<const tcmedit*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmCheckbox*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmUpDown*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmURLEdit*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmFileLinkEdit*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmPicture*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmMemo*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmMoney*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmDate*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmCheckList*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmRadioGroup*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmColumnList*>(&edit)) return visit(*e);
    if (const auto* e = dynamic_cast<const tcmSubCollection*>(&edit)) return visit(*e);
}

// Trims empty captions from the end, so that a gap in the middle keeps its position: "A", "", "C",
// "", "" gives three captions, "A", "" and "C". Five empty ones give an empty list.
std::vector<std::string> ColumnCaptionsOf(const tcmColumnList& list) {
    std::vector<std::string> captions = {list.Column1, list.Column2, list.Column3, list.Column4,
                                         list.Column5};
    while (!captions.empty() && captions.back().empty()) captions.pop_back();
    return captions;
}

}  // namespace

TKoralind::TKoralind(platform::TComponent* owner) : TComponent(owner) {}

TKoralind::~TKoralind() {
    Destroying();
    // CreatePageControl makes the page control without an owner, so the engine deletes it itself.
    // The field controls' handlers capture this engine, so they must not outlive it.
    delete pageControl_.data();
    // A scripter without an owner of its own is the engine's to free.
    if (fieldScripter_ != nullptr && fieldScripter_->Owner() == nullptr) delete fieldScripter_;
    // The connection and data source belong to others and may live on, so the engine signs off
    // from both before it goes.
    if (connection_ != nullptr) connection_->RemoveFreeNotification(this);
    if (dataSource_ != nullptr) dataSource_->RemoveFreeNotification(this);
}

const platform::TClassInfo& TKoralind::StaticClassInfo() {
    using K = TKoralind;
    // Built once, on the first call, and shared by all later ones. The property "opened" is
    // registered with a getter alone, so it cannot be set through this table.
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<K>("TKoralind", &TComponent::StaticClassInfo())
            .Enum<TVeskViewMode>("ViewMode", "TVeskViewMode", &K::ViewMode, &K::SetViewMode)
            .Integer("Collection", &K::Collection, &K::SetCollection)
            .Boolean("UseDatabase", &K::UseDatabase, &K::SetUseDatabase)
            .String("templatefilename", &K::templatefilename, &K::Settemplatefilename)
            .String("templatestring", &K::templatestring, &K::Settemplatestring)
            .Boolean("BuildTables", &K::BuildTables, &K::SetBuildTables)
            .Boolean("DropExistingTables", &K::DropExistingTables, &K::SetDropExistingTables)
            .Boolean("opened", &K::opened)
            .Build();
    return info;
}

// The engine does not own the connection. It signs off from the old one before the pointer is
// replaced and signs on with the new one, so that Notification can clear the pointer when the
// connection is freed. Null is allowed and just detaches.
void TKoralind::SetConnection(sql::TOSTRELDatabase* connection) {
    if (connection_ != nullptr) connection_->RemoveFreeNotification(this);
    connection_ = connection;
    if (connection_ != nullptr) connection_->FreeNotification(this);
}

void TKoralind::SetCollectionTree(QTreeWidget* tree) {
    // Setting the same tree again keeps the designer and the header inside it.
    if (tree == collectionTree_) return;
    // With a tree, templateHeader_ points into the designer, so it has to be cleared before the
    // reset destroys what it points to. A header owned by the engine is left alone here;
    // BuildPages deals with it.
    if (designer_ != nullptr && templateHeader_ == &designer_->Header()) templateHeader_ = nullptr;
    designer_.reset();
    // The designer for the new tree is not made until the next BuildPages.
    collectionTree_ = tree;
}

// Moves the free notification from the old source to the new one, as SetConnection does; null
// detaches.
void TKoralind::SetDataSource(platform::db::TDataSource* source) {
    if (dataSource_ != nullptr) dataSource_->RemoveFreeNotification(this);
    dataSource_ = source;
    if (dataSource_ != nullptr) dataSource_->FreeNotification(this);
}

// Clears whichever held pointer names the component being removed, so later null tests on these
// members can be relied on. The scripter is in the list because it is created under the engine's
// own owner, which may free it first. Operations other than removal go no further than the base
// class.
void TKoralind::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != platform::TOperation::opRemove) return;
    if (component == connection_) connection_ = nullptr;
    if (component == dataSource_) dataSource_ = nullptr;
    if (component == fieldScripter_) fieldScripter_ = nullptr;
    if (component == templateHeader_) templateHeader_ = nullptr;
}

// Runs the whole build, and the order matters: the page control and the scripter must exist before
// anything is registered by name, and the header is read before the collections, whose event items
// name routines of its script. Calling it again replaces the page control and the scripter of the
// earlier build.
bool TKoralind::BuildPages(QWidget& parent) {
    opened_ = true;
    // With a tree, the header is the designer's own, and the designer is kept from build to build
    // until the tree changes.
    if (collectionTree_ != nullptr) {
        if (designer_ == nullptr) designer_ = std::make_unique<TDesignerTree>(*collectionTree_);
        templateHeader_ = &designer_->Header();
    } else {
        // Without a tree the engine owns the header and makes a fresh one for each build, so no
        // value of an earlier template remains. The owner test keeps a header that belongs to
        // someone else from being deleted here.
        if (templateHeader_ != nullptr && templateHeader_->Owner() == this) delete templateHeader_;
        templateHeader_ = new tcmVesk(this);
    }
    CreatePageControl(parent);

    const TTemplateDocument document =
        useDatabase_ ? TTemplateDocument::Parse(LoadTemplateText())
                     : TTemplateDocument::Load(templateFileName_, templateString_);
    // Holds the serialized template while the pages are built and is emptied at the end. A later
    // build without the database therefore passes Load an empty string unless templatestring has
    // been set again.
    templateString_ = document.Serialized();

    // Has to come before the first AddNamedObject, since names are registered with the scripter
    // that is current at that moment.
    ReplaceScripter();
    if (dataSource_ != nullptr) AddNamedObject(*dataSource_, "VeskDataSource");
    AddNamedObject(*fieldScripter_, "scripter");
    AddNamedObject(*pageControl_, pageControl_->Name());
    if (designer_ != nullptr) designer_->AddDefinitions(document);

    ReadHeader(document.Header(), TTemplateReader::Build, *templateHeader_);
    fieldScripter_->SetScriptText(templateHeader_->Script);
    if (designer_ != nullptr) designer_->SetRootText(templateHeader_->VeskName);

    for (const TTemplateElement& collection : document.Elements("Collection")) {
        BuildCollection(collection);
    }

    if (designer_ != nullptr) designer_->ExpandAll();
    // A missing source, a source without a dataset and a closed dataset are all passed over;
    // refreshing needs an open one.
    if (dataSource_ != nullptr && dataSource_->DataSet() != nullptr &&
        dataSource_->DataSet()->Active()) {
        dataSource_->DataSet()->Refresh();
    }
    // A template without pages has no index 0 to activate.
    if (pageControl_->PageCount() > 0) pageControl_->SetActivePageIndex(0);
    templateString_.clear();
    return true;
}

void TKoralind::CreatePageControl(QWidget& parent) {
    // Removes the page control of an earlier build; on the first build the pointer is null and
    // delete does nothing.
    delete pageControl_.data();
    QLayout* layout = parent.layout();
    // A parent without a layout gets a vertical one with no margins or spacing. An existing layout
    // is used as it is, which is also what happens when pages are built again in the same parent.
    if (layout == nullptr) {
        layout = new QVBoxLayout(&parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    // The null owner is what obliges this method and the destructor to delete the page control by
    // hand.
    auto* pages = new TGSPages(nullptr, &parent);
    pages->SetColor(clInactiveCaption);
    pages->SetName("CollectionPages");
    pageControl_ = pages;

    // The page control is the toolbar's owner, but its widget parent is the outer parent, so that
    // the two can sit side by side in the same layout.
    auto* toolbar = new TPanel(pages, &parent);
    toolbar->setFixedHeight(kToolbarHeight);
    toolbar->SetBevel(TPanel::TBevel::bvNone);
    toolbarPanel_ = toolbar;

    layout->addWidget(toolbar);
    // Added after the toolbar, the pages come below it in a vertical layout. In a box layout,
    // stretch 1 gives them the space that the fixed-height toolbar leaves; other layouts take no
    // stretch in addWidget.
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        box->addWidget(pages, 1);
    } else {
        layout->addWidget(pages);
    }
}

// No row (or no database) gives no text, which fails as an unreadable template.
std::string TKoralind::LoadTemplateText() {
    if (connection_ == nullptr) return {};
    // The collection number is an integer turned to text, so it needs no quoting in the statement.
    auto query = NewQuery(*connection_,
                          "SELECT *\nFROM Collections\nWHERE CID = " + std::to_string(collection_));
    query->Open();
    std::string text;
    if (!query->Eof()) {
        // A side effect beside the returned text: the row's tid is remembered in the engine.
        // Without a row the earlier value stays. Only the first row is read.
        collectionTID_ = query->FieldByName("tid").AsString();
        text = query->FieldByName("templatedata").AsString();
    }
    query->Close();
    return text;
}

void TKoralind::ReplaceScripter() {
    if (fieldScripter_ != nullptr) {
        // During a build CreatePageControl has already deleted the former page control, which was
        // registered in this list, so the list is emptied before the old scripter is destroyed.
        fieldScripter_->ObjectList().clear();
        delete fieldScripter_;
    }
    // The new scripter gets the engine's owner, not the engine. If that owner is null, the
    // destructor has to free the scripter.
    fieldScripter_ = new script::TQXScripter(Owner());
    fieldScripter_->SetLanguage(kScriptLanguage);
    fieldScripter_->SetLinkEvents(true);
}

// Makes the component known to the template's script under the given name. It needs the scripter
// made by ReplaceScripter.
void TKoralind::AddNamedObject(platform::TComponent& component, const std::string& name) {
    fieldScripter_->AddObjectToScript(&component, name, true);
}

// Setting ScriptMethod completes the item and makes the binding there, with CallExisting still
// on: the routine runs first, then the handler the event held. The value written afterwards
// counts from the item's next link.
void TKoralind::AddEventItem(platform::TComponent& component, const std::string& event,
                             const std::string& routine, bool callExisting) {
    script::TEventItem& item = fieldScripter_->Events().Add();
    item.SetComponent(&component);
    item.SetEvent(event);
    item.SetScriptMethod(routine);
    item.SetCallExisting(callExisting);
}

// Builds the buttons first and then the pages in template order. The page is made current before
// its groups are built, and the tcm objects are locals that hold the values read from the template
// for the length of a step.
void TKoralind::BuildCollection(const TTemplateElement& element) {
    tcmCollection collection(nullptr);
    ReadCollection(element, TTemplateReader::Build, collection);
    if (designer_ != nullptr) designer_->AddCollection(element);
    BuildButtons(element);

    // Tells whether this collection has made a group yet. Until then currentGroup_ may be null or
    // left from an earlier build, so it must not be resized.
    bool madeGroup = false;
    for (const TTemplateElement& pageElement : element.Children("Page")) {
        tcmPage page(nullptr);
        ReadPage(pageElement, page);
        currentPage_ = AddPage(page.ComponentName);
        currentPage_->SetText(page.Caption);
        AddNamedObject(*currentPage_, page.ComponentName);
        for (const TTemplateElement& groupElement : pageElement.Children("Group")) {
            // The previous group is resized once more, after its fitting, when the next one
            // begins, even if that is on another page. With groups A, B and C, A is resized before
            // B and B before C; C gets just the resize inside BuildGroup.
            if (madeGroup) GroupResize(currentGroup_);
            BuildGroup(groupElement);
            madeGroup = true;
        }
    }
}

void TKoralind::BuildButtons(const TTemplateElement& collection) {
    const std::vector<TTemplateElement> buttons = collection.Children("Button");
    if (buttons.empty()) toolbarPanel_->hide();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        tcmButton button(nullptr);
        ReadButton(buttons[i], button);
        auto* speedButton = new TSpeedButton(this, toolbarPanel_);
        speedButton->SetName(button.ComponentName);
        // Buttons follow each other from the left: index 0 is at 1, index 1 at 26, index 2 at 51.
        speedButton->move(ToolbarButtonLeft(static_cast<int>(i)), kToolbarButtonTop);
        speedButton->SetFlat(true);
        speedButton->SetHint(button.Hint);
        speedButton->SetShowHint(true);
        AddEventItem(*speedButton, "onclick", button.ClickEvent, false);
        if (!button.Picture.empty()) speedButton->SetGlyph(TemplatePicture(button.Picture));
        AddNamedObject(*speedButton, button.ComponentName);
    }
}

void TKoralind::BuildGroup(const TTemplateElement& element) {
    tcmGroup group(nullptr);
    ReadGroup(element, group);
    // Kept in a member, as is the current group, because the steps that build this group's fields
    // share them.
    groupColumns_ = group.Columns;
    TGroupPanel* panel = AddGroup(group.ComponentName, group.Height, groupColumns_);
    // Must be set before the edits are built: NewFieldControl takes it as the owner and parent of
    // the controls.
    currentGroup_ = panel;

    panel->SetColor(clBtnFace);
    panel->SetCaptionFontColor(clWindowText);
    panel->SetCaptionColor(clBtnFace);
    // A size of zero or less means none was given, and the panel keeps its own.
    if (group.FontSize > 0) panel->SetCaptionFontSize(group.FontSize);
    if (!group.Background.empty()) {
        panel->SetBackground(DecodePicture(QByteArray::fromStdString(group.Background)));
    }
    // The test is for the attribute, not for its text: Caption="" sets an empty caption, while a
    // missing attribute leaves the panel's own.
    if (element.FindAttribute("Caption")) panel->SetText(group.Caption);
    panel->SetName(group.ComponentName);
    panel->SetExpanded(group.Expanded);
    panel->SetUserResizable(true);
    panel->SetShowCaption(true);
    AddNamedObject(*panel, group.ComponentName);
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    // Every column of a new group starts again just below the caption; without this, fields would
    // continue from the depth the previous group had reached.
    columnTop_.fill(kFirstColumnTop);
    for (const TTemplateElement& edit : element.Children("Edit")) BuildFieldControl(edit);
    // The fields have been placed from the top down by now, so the resize works on the full set of
    // children, and the group is fitted to them last.
    GroupResize(panel);
    FitGroupToFields(*panel);
}

// Makes a control under the current group and fills in what the kinds have in common. The group
// owns the control, so the reference is not the caller's to delete. FieldName is set just for
// classes that have that member.
template <typename Control>
Control& TKoralind::NewFieldControl(const TEditSettings& settings) {
    auto* control = new Control(currentGroup_, currentGroup_);
    control->SetName(settings.Name);
    if constexpr (requires { control->FieldName; }) control->FieldName = settings.Field;
    control->FieldCaption = settings.Caption;
    control->Column = settings.Column;
    return *control;
}

void TKoralind::BuildFieldControl(const TTemplateElement& element) {
    // The edit is read without an owner and dies at the end of this method, so whatever the
    // control needs later is copied into it.
    const std::unique_ptr<tcmFieldClass> edit(ReadEdit(element, nullptr));
    // An element that yields no edit makes no control and takes no room in its column.
    if (edit == nullptr) return;
    editBorderStyle_ = edit->BorderStyle;

    TEditSettings settings;
    // The height for kinds without one of their own. It is set anew for each edit, so the height
    // of the previous edit does not carry over.
    editHeight_ = 150;
    VisitEdit(*edit, [&](const auto& kind) {
        CopySettings(kind, settings.Name, settings.Field, settings.Caption, settings.Column,
                     settings.ListName, editHeight_);
    });
    settings.ChangeEvent = edit->ChangeEvent;
    if (const auto* text = dynamic_cast<const tcmedit*>(edit.get())) {
        settings.ButtonClickEvent = text->ButtonClickEvent;
        settings.ButtonPicture = text->ButtonPicture;
    }
    if (const auto* list = dynamic_cast<const tcmColumnList*>(edit.get())) {
        settings.ColumnCaptions = ColumnCaptionsOf(*list);
    }

    const std::string& routine = settings.ChangeEvent;
    // Binds the template's change routine to the control's event; an empty routine adds no item.
    // It runs after OnChange is assigned, because the binding takes up the handler the event holds
    // at that moment.
    const auto bindChange = [&](platform::TComponent& control, const char* event) {
        if (!routine.empty()) AddEventItem(control, event, routine, true);
    };

    if (dynamic_cast<const tcmedit*>(edit.get()) != nullptr) {
        const QPixmap glyph =
            settings.ButtonPicture.empty() ? QPixmap() : TemplatePicture(settings.ButtonPicture);
        auto& control = NewFieldControl<TCollectionEdit>(settings);
        if (!glyph.isNull()) control.Button2().SetGlyph(glyph);
        control.ListName = settings.ListName;
        // These handlers capture the engine, not the edit being read, so they stay valid after
        // this method returns for as long as the engine lives.
        control.OnChange = [this](TObject* sender) { EditChange(sender); };
        control.Button1().OnClick = [this](TObject* sender) { FillPickListDropDown(sender); };
        control.OnExit = [this](TObject* sender) { AddPickListChoice(sender); };
        control.ButtonScript = settings.ButtonClickEvent;
        control.changescript = settings.ChangeEvent;
        AddNamedObject(control, settings.Name);
        control.SetHeight(control.sizeHint().height());
        // A glyph taller than the control stretches it, with 4 pixels to spare: a control of 24
        // with a glyph of 32 becomes 36 high. A glyph of 24 changes nothing.
        if (!glyph.isNull() && glyph.height() > control.Height()) {
            control.SetHeight(glyph.height() + 4);
        }
        // The first button opens the pick list and the second runs the template's routine, so each
        // is shown only if its list name or script is given.
        control.Button1().SetVisible(!control.ListName.empty());
        control.Button2().SetVisible(!control.ButtonScript.empty());
        control.SetColor(clWindow);
        if (!settings.ButtonClickEvent.empty()) {
            AddEventItem(control, "OnButton2Click", settings.ButtonClickEvent, false);
        }
        bindChange(control, "OnChange");
        // Placed last because PlaceField counts the control's height into the column's next free
        // top, so the height has to be final.
        PlaceEdit(control);
    } else if (dynamic_cast<const tcmRadioGroup*>(edit.get()) != nullptr) {
        auto& control = NewFieldControl<TCollectionRadioGroup>(settings);
        control.ListName = settings.ListName;
        AddNamedObject(control, settings.Name);
        bindChange(control, "OnChange");
        PlaceRadioGroup(control);
    } else if (dynamic_cast<const tcmMoney*>(edit.get()) != nullptr) {
        auto& control = NewFieldControl<TCollectionMoneyEdit>(settings);
        control.changescript = settings.ChangeEvent;
        control.OnChange = [this](TObject* sender) { EditChange(sender); };
        AddNamedObject(control, settings.Name);
        bindChange(control, "OnChange");
        PlaceMoneyEdit(control);
    } else if (dynamic_cast<const tcmDate*>(edit.get()) != nullptr) {
        auto& control = NewFieldControl<TCollectionDateEdit>(settings);
        control.changescript = settings.ChangeEvent;
        control.OnChange = [this](TObject* sender) { EditChange(sender); };
        AddNamedObject(control, settings.Name);
        bindChange(control, "OnChange");
        PlaceDateEdit(control);
    } else if (dynamic_cast<const tcmSubCollection*>(edit.get()) != nullptr ||
               dynamic_cast<const tcmColumnList*>(edit.get()) != nullptr) {
        // Sub-collections and column lists share this control. The captions are filled for a
        // column list alone, so a sub-collection passes an empty list. No change routine is bound
        // for either.
        auto& control = NewFieldControl<TCollectionColumnEdit>(settings);
        control.SetConnection(connection_);
        control.SetHeight(editHeight_);
        control.SetColumns(settings.ColumnCaptions);
        AddNamedObject(control, settings.Name);
        PlaceColumnList(control);
    } else if (dynamic_cast<const tcmUpDown*>(edit.get()) != nullptr) {
        auto& control = NewFieldControl<TCollectionUpDown>(settings);
        control.changescript = settings.ChangeEvent;
        AddNamedObject(control, settings.Name);
        bindChange(control, "OnChange");
        PlaceUpDown(control);
    } else if (dynamic_cast<const tcmURLEdit*>(edit.get()) != nullptr ||
               dynamic_cast<const tcmFileLinkEdit*>(edit.get()) != nullptr) {
        auto& control = NewFieldControl<TCollectionURLEdit>(settings);
        // Both link kinds use the same control; this flag is what tells a URL from a file link.
        control.SetIsURL(dynamic_cast<const tcmURLEdit*>(edit.get()) != nullptr);
        AddNamedObject(control, settings.Name);
        bindChange(control, "OnChange");
        PlaceLinkEdit(control);
    } else if (dynamic_cast<const tcmCheckbox*>(edit.get()) != nullptr) {
        auto& control = NewFieldControl<TCollectionCheckbox>(settings);
        control.changescript = settings.ChangeEvent;
        // The check box shows the caption itself, as PlaceField gives it no label.
        control.SetText(settings.Caption);
        AddNamedObject(control, settings.Name);
        bindChange(control, "OnChange");
        PlaceCheckbox(control);
    } else if (dynamic_cast<const tcmCheckList*>(edit.get()) != nullptr) {
        auto& control = NewFieldControl<TCollectionChecklist>(settings);
        control.SetListName(settings.ListName);
        control.SetCID(collection_);
        control.SetConnection(connection_);
        control.SetHeight(editHeight_);
        AddNamedObject(control, settings.Name);
        // The change routine of a check list hangs on the ticking of an item, not on OnChange as
        // with the other kinds bound here.
        bindChange(control, "OnClickCheck");
        PlaceCheckList(control);
    } else if (dynamic_cast<const tcmPicture*>(edit.get()) != nullptr) {
        auto& control = NewFieldControl<TCollectionPicture>(settings);
        // A picture carries its change routine in changescript alone; no event item is added for
        // it.
        control.changescript = settings.ChangeEvent;
        PlacePicture(control);
        AddNamedObject(control, settings.Name);
    } else if (dynamic_cast<const tcmMemo*>(edit.get()) != nullptr) {
        auto& control = NewFieldControl<TCollectionMemo>(settings);
        control.changescript = settings.ChangeEvent;
        control.OnChange = [this](TObject* sender) { EditChange(sender); };
        AddNamedObject(control, settings.Name);
        bindChange(control, "OnChange");
        PlaceMemo(control);
    }
}

void TKoralind::EditChange(platform::TObject*) {}

}  // namespace koralind::collection
