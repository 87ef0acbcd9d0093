#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;

namespace koralind::sql {
class TOSTRELTable;
}

namespace koralind::app {

class TForm1;

// "Collection Properties": a collection's name and icon. The program loads the collection
// (LoadCollection) before it shows the dialog; OK stores the changes (Ok), Cancel nothing.
class TfrmNewCollection : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewCollection(TForm1& form);
    ~TfrmNewCollection() override;

    // The collection edited.
    std::int32_t EditedCID = -1;

    // Reads EditedCID's row into the controls.
    void LoadCollection();
    // A chosen icon file: shown, and copied into the program's icons/ (StoredIconName).
    void IconFileChosen(const std::string& fileName);
    // Stores the name and icon unless another collection has the name; closes with OK either way.
    void Ok();

    QLineEdit* ciconfilename = nullptr;
    QLabel* imgIcon = nullptr;
    QLineEdit* cname = nullptr;
    QLineEdit* edTID = nullptr;
    QLabel* lblCID = nullptr;

private:
    TForm1& form_;
    std::unique_ptr<sql::TOSTRELTable> c_;
};

}  // namespace koralind::app
