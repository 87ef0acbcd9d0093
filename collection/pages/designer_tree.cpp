/*
 * Mirrors a template document into a designer's tree widget, one node per element, each carrying
 * the object read from that element. The constructor finds or makes the root and its four category
 * nodes; AddDefinitions and AddCollection then append beneath them, so building again on the same
 * tree adds to what is there. Nodes hold plain pointers, while the objects belong to one owner
 * component that dies with this class. The destructor therefore walks the tree first, which means
 * the widget must outlive this object.
 */
#include "collection/pages/designer_tree.h"

#include <map>

#include "collection/controls/common/qt_text.h"
#include "collection/template/template_reader.h"

namespace koralind::collection {
namespace {

// The designer's picture of each kind of element.
constexpr int kTableImage = 7;
constexpr int kFieldImage = 2;
constexpr int kListImage = 48;
constexpr int kReportImage = 17;
constexpr int kCollectionImage = 45;
constexpr int kButtonImage = 46;
constexpr int kPageImage = 16;
constexpr int kGroupImage = 1;

// Looks the type up without regard to ASCII case: "Memo" becomes "memo" and gives 17. A type
// outside the map gives -1, and its node is still added with that value.
int EditImage(const std::string& type) {
    static const std::map<std::string, int> images = {
        {"text", 2},           {"radiogroup", 62}, {"money", 53},     {"date", 54},
        {"subcollection", 57}, {"updown", 59},     {"url", 60},       {"linkedfile", 61},
        {"checkbox", 8},       {"columnlist", 58}, {"checklist", 56}, {"picture", 49},
        {"memo", 17}};
    std::string kind = type;
    for (char& c : kind) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    const auto image = images.find(kind);
    return image != images.end() ? image->second : -1;
}

// Fills the gap up to index with blank nodes: with one child present and index 2, two are added
// and the third child is returned. Categories are thus recognised by position, not by text.
QTreeWidgetItem* ChildOrNew(QTreeWidgetItem& parent, int index) {
    while (parent.childCount() <= index) new QTreeWidgetItem(&parent);
    return parent.child(index);
}

}  // namespace

TDesignerTree::TDesignerTree(QTreeWidget& tree)
    : tree_(tree), objects_(std::make_unique<platform::TComponent>(nullptr)) {
    if (tree_.topLevelItemCount() == 0) new QTreeWidgetItem(&tree_);
    root_ = tree_.topLevelItem(0);
    tables_ = ChildOrNew(*root_, 0);
    collections_ = ChildOrNew(*root_, 1);
    lists_ = ChildOrNew(*root_, 2);
    reports_ = ChildOrNew(*root_, 3);
    // The cast yields null both for a root without data and for one holding another kind of
    // object; either way a new header takes its place. A header found here keeps its existing
    // owner.
    header_ = dynamic_cast<tcmVesk*>(ObjectOf(*root_));
    if (header_ == nullptr) {
        header_ = new tcmVesk(objects_.get());
        root_->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(header_)));
    }
}

TDesignerTree::~TDesignerTree() {
    // The nodes stay with the tree; the objects they hold go.
    const std::function<void(QTreeWidgetItem&)> forget = [&](QTreeWidgetItem& node) {
        // Only pointers to objects owned here are cleared; a header taken over from elsewhere
        // stays on the root. The test reads the objects themselves, so it has to run in the
        // destructor body, before the member objects_ is destroyed.
        if (ObjectOf(node) != nullptr && ObjectOf(node)->Owner() == objects_.get()) {
            node.setData(0, Qt::UserRole, QVariant());
        }
        for (int i = 0; i < node.childCount(); ++i) forget(*node.child(i));
    };
    for (int i = 0; i < tree_.topLevelItemCount(); ++i) forget(*tree_.topLevelItem(i));
}

platform::TComponent* TDesignerTree::ObjectOf(const QTreeWidgetItem& node) {
    return static_cast<platform::TComponent*>(node.data(0, Qt::UserRole).value<void*>());
}

// The node becomes the parent's last child and does not own the object. The text is copied now, so
// callers read the element into the object before calling this.
QTreeWidgetItem* TDesignerTree::AddNode(QTreeWidgetItem& parent, const std::string& text, int image,
                                        platform::TComponent* object) {
    auto* node = new QTreeWidgetItem(&parent);
    node->setText(0, ToQString(text));
    node->setData(0, kImageRole, image);
    node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(object)));
    return node;
}

void TDesignerTree::AddDefinitions(const TTemplateDocument& document) {
    for (const TTemplateElement& element : document.Elements("Table")) {
        auto* table = new tcmTable(objects_.get());
        ReadTable(element, *table);
        QTreeWidgetItem* node = AddNode(*tables_, table->TableName, kTableImage, table);
        // Fields hang from their table's node, so that node has to exist first.
        for (const TTemplateElement& fieldElement : element.Children("Field")) {
            auto* field = new tcmField(objects_.get());
            ReadField(fieldElement, *field);
            AddNode(*node, field->FieldName, kFieldImage, field);
        }
    }
    for (const TTemplateElement& element : document.Elements("List")) {
        auto* list = new tcmList(objects_.get());
        ReadList(element, *list);
        AddNode(*lists_, list->ListName, kListImage, list);
    }
    for (const TTemplateElement& element : document.Elements("Report")) {
        auto* report = new tcmReport(objects_.get());
        ReadReport(element, *report);
        AddNode(*reports_, report->ReportName, kReportImage, report);
    }
}

void TDesignerTree::SetRootText(const std::string& text) {
    root_->setText(0, ToQString(text));
}

void TDesignerTree::AddCollection(const TTemplateElement& element) {
    auto* collection = new tcmCollection(objects_.get());
    ReadCollection(element, TTemplateReader::Build, *collection);
    QTreeWidgetItem* collectionNode =
        AddNode(*collections_, collection->CollectionName, kCollectionImage, collection);
    // Buttons are added before pages whatever their order in the template: with two buttons, the
    // first page is child 2 of the collection node.
    for (const TTemplateElement& buttonElement : element.Children("Button")) {
        auto* button = new tcmButton(objects_.get());
        ReadButton(buttonElement, *button);
        AddNode(*collectionNode, button->ComponentName, kButtonImage, button);
    }
    for (const TTemplateElement& pageElement : element.Children("Page")) {
        auto* page = new tcmPage(objects_.get());
        ReadPage(pageElement, *page);
        QTreeWidgetItem* pageNode = AddNode(*collectionNode, page->ComponentName, kPageImage, page);
        for (const TTemplateElement& groupElement : pageElement.Children("Group")) {
            auto* group = new tcmGroup(objects_.get());
            ReadGroup(groupElement, *group);
            QTreeWidgetItem* groupNode =
                AddNode(*pageNode, group->ComponentName, kGroupImage, group);
            for (const TTemplateElement& editElement : groupElement.Children("Edit")) {
                tcmFieldClass* edit = ReadEdit(editElement, objects_.get());
                // An edit for which no object was made gets no node; the group's remaining edits
                // are still added.
                if (edit == nullptr) continue;
                AddNode(*groupNode, edit->ComponentName,
                        EditImage(editElement.OptionalText("Type")), edit);
            }
        }
    }
}

void TDesignerTree::ExpandAll() {
    tree_.expandAll();
}

}  // namespace koralind::collection
