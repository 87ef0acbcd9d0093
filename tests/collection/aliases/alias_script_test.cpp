// Report and add-in scripts reach the program's database through VeskQuery and VeskTable without
// naming it; the same script in each language sums a column of an item table.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <memory>
#include <string>

#include "collection/aliases/alias_bindings.h"
#include "collection/aliases/alias_components.h"
#include "collection/toolbox/picture_fitting.h"
#include "collection/toolbox/toolbox_bindings.h"
#include "platform/db/blob_fields.h"
#include "platform/memory_stream.h"
#include "platform/variant_convert.h"
#include "sql/database.h"
#include "sql/query.h"
#include "sql/session.h"
#include "sql/session_list.h"
#include "tests/collection/support/qt_application.h"
#include "tests/collection/support/script_languages.h"
#include "tests/engine/io/file_test_support.h"

namespace koralind::collection {
namespace {

using engine::test::ScratchFolder;

// Encodes a one-colour picture in memory and returns the bytes as the string that SetAsBlob is
// given. Quality 95 keeps the decoded colours close to the source, which the pixel checks further
// down depend on.
std::string JpegOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    // The length is passed explicitly because JPEG data holds zero bytes; a string built from the
    // pointer alone would end at the first one.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The program's database "Koralind" on a scratch folder with an item table as a collection
// template makes one: rows of two collections, a price and a picture.
class AliasScripts : public ::testing::Test {
protected:
    // The order matters: the session is configured before a database is created on it, and the
    // database has its name and folder before Exec refers to it by that name.
    AliasScripts() {
        testing::EnsureApplication();
        sql::Session().SetLockRetryCount(0);
        sql::Session().SetLockWaitTime(0);
        sql::Session().SetPrivateDir(folder.Path());
        database = new sql::TOSTRELDatabase(&sql::Session());
        database->SetDatabaseName("Koralind");
        database->SetDirectory(folder.Path());
        Exec("Koralind",
             "CREATE TABLE stamps (id AUTOINC, cid INTEGER, title CHARACTER(40), price INTEGER, "
             "picture BLOB(0,2), PRIMARY KEY (id))");
        // Three rows belong to collection 5 and add up to 120 + 300 + 80 = 500. The row of
        // collection 7 is there to be left out: a sum that ignored the cid condition would give
        // 550.
        const struct {
            int cid;
            const char* title;
            int price;
        } rows[] = {{5, "Penny Black", 120},
                    {5, "Blue Mauritius", 300},
                    {7, "Inverted Jenny", 50},
                    {5, "Basel Dove", 80}};
        for (const auto& row : rows) {
            sql::TOSTRELQuery insert(nullptr);
            insert.SetDatabaseName("Koralind");
            insert.SetSQL(
                "INSERT INTO stamps (cid, title, price, picture) VALUES (:c, :t, :p, :b)");
            insert.ParamByName("c").SetAsInteger(row.cid);
            insert.ParamByName("t").SetAsString(row.title);
            insert.ParamByName("p").SetAsInteger(row.price);
            // The 2:1 shape matters to the picture test: in a square box it must leave bands above
            // and below.
            insert.ParamByName("b").SetAsBlob(JpegOf({200, 100}, Qt::red));
            insert.ExecSQL();
        }
        RegisterAliasComponents();
    }
    // Scripts leave their queries and tables with scripts.owner, so these are destroyed here,
    // before the sessions they work on are freed. Leaving that to the destruction of the scripts
    // member would be too late, since members go only after this body has run.
    ~AliasScripts() override {
        UnregisterAliasComponents();
        scripts.owner.DestroyComponents();
        sql::FreeSessions();
    }

    // Runs one statement that returns no rows against the named database. The query has no owner
    // and lives on the stack, so it is gone before the next statement starts.
    static void Exec(const std::string& databaseName, const std::string& text) {
        sql::TOSTRELQuery query(nullptr);
        query.SetDatabaseName(databaseName);
        query.SetSQL(text);
        query.ExecSQL();
    }

    // Runs a script and turns its result into text, so that numbers from the three languages
    // compare alike whatever variant type each returns. Script errors become test failures tagged
    // with the language, and the list is then cleared so that a later call reports only its own.
    std::string Result(const char* language, const std::string& text) {
        const std::string result = platform::VarToStr(scripts.Run(language, text));
        for (const auto& error : scripts.errors)
            ADD_FAILURE() << language << ": " << error.Description;
        scripts.errors.clear();
        return result;
    }

    // Declared before scripts and therefore destroyed after it, so the folder outlasts the script
    // host.
    ScratchFolder folder;
    sql::TOSTRELDatabase* database = nullptr;
    testing::ScriptLanguages scripts;
};

struct TLanguageScript {
    const char* language;
    const char* text;
};

// Each script sums the prices of collection 5.
const TLanguageScript kSumScripts[] = {
    {"VBScript",
     "Function Run()\n"
     "  Set q = VeskQuery.Create(Owner)\n"
     "  q.SQL.Text = \"SELECT price FROM stamps WHERE cid = 5\"\n"
     "  q.Open\n"
     "  sum = 0\n"
     "  Do While Not q.EOF\n"
     "    sum = sum + q.FieldByName(\"price\").AsInteger\n"
     "    q.Next\n"
     "  Loop\n"
     "  Run = sum\n"
     "End Function\n"},
    {"JavaScript",
     "function Run() {\n"
     "  var q = VeskQuery.Create(Owner);\n"
     "  q.SQL.Text = 'SELECT price FROM stamps WHERE cid = 5';\n"
     "  q.Open();\n"
     "  var sum = 0;\n"
     "  for (; !q.EOF; q.Next()) sum += q.FieldByName('price').AsInteger;\n"
     "  return sum;\n"
     "}\n"},
    {"DelphiScript",
     "function Run: Variant;\n"
     "var q, sum;\n"
     "begin\n"
     "  q := VeskQuery.Create(Owner);\n"
     "  q.SQL.Text := 'SELECT price FROM stamps WHERE cid = 5';\n"
     "  q.Open;\n"
     "  sum := 0;\n"
     "  while not q.EOF do\n"
     "  begin\n"
     "    sum := sum + q.FieldByName('price').AsInteger;\n"
     "    q.Next;\n"
     "  end;\n"
     "  Result := sum;\n"
     "end;\n"},
};

// The scripts never set a database name, so the right sum shows that the component supplied one.
// The fixture registers "Koralind" while the component reports "koralind", so the lookup must also
// disregard case.
TEST_F(AliasScripts, AScriptSumsAColumnThroughAVeskQueryWithoutNamingTheDatabase) {
    for (const TLanguageScript& script : kSumScripts) {
        EXPECT_EQ(Result(script.language, script.text), "500") << script.language;
    }
    // All three runs share one owner and nothing is destroyed between them, so each script leaves
    // one query behind.
    ASSERT_EQ(scripts.owner.ComponentCount(), 3u);
    for (std::size_t i = 0; i < scripts.owner.ComponentCount(); ++i) {
        auto* query = dynamic_cast<VeskQuery*>(scripts.owner.Components(i));
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->DatabaseName(), "koralind");
    }
}

// No condition is set, so the count covers both collections, and the title read straight after
// Open is that of the first row inserted.
TEST_F(AliasScripts, AVeskTableOpensATableOfTheProgramsDatabase) {
    EXPECT_EQ(Result("VBScript",
                     "Function Run()\n"
                     "  Set t = VeskTable.Create(Owner)\n"
                     "  t.TableName = \"stamps\"\n"
                     "  t.Open\n"
                     "  Run = t.RecordCount & \" \" & t.FieldByName(\"title\").AsString\n"
                     "End Function\n"),
              "4 Penny Black");
    EXPECT_EQ(scripts.owner.Components(0)->ClassName(), "VeskTable");
}

// Both databases have a stamps table with a price column, so the result tells which one was read:
// 7 from Other, whereas the program's own table would give 120 + 300 + 50 + 80 = 550.
TEST_F(AliasScripts, ADatabaseNameSetByTheScriptWinsOverTheProgramsDatabase) {
    ScratchFolder otherFolder;
    auto* other = new sql::TOSTRELDatabase(&sql::Session());
    other->SetDatabaseName("Other");
    other->SetDirectory(otherFolder.Path());
    Exec("Other", "CREATE TABLE stamps (price INTEGER)");
    Exec("Other", "INSERT INTO stamps (price) VALUES (7)");
    EXPECT_EQ(Result("JavaScript",
                     "function Run() {\n"
                     "  var q = VeskQuery.Create(Owner);\n"
                     "  q.DatabaseName = 'Other';\n"
                     "  q.SQL.Text = 'SELECT SUM(price) AS total FROM stamps';\n"
                     "  q.Open();\n"
                     "  return q.FieldByName('total').AsInteger;\n"
                     "}\n"),
              "7");
}

TEST_F(AliasScripts, APictureInABlobFieldIsFittedIntoABox) {
    RegisterCollectionToolbox();
    const std::string target = folder / "thumb.jpg";
    EXPECT_EQ(Result("VBScript",
                     "Function Run()\n"
                     "  Set t = VeskTable.Create(Owner)\n"
                     "  t.TableName = \"stamps\"\n"
                     "  t.Open\n"
                     "  Run = ResizeSaveBlobJPEG(t.FieldByName(\"picture\"), \"" +
                         target +
                         "\", 50, 50, 0)\n"
                         "End Function\n"),
              "True");
    UnregisterCollectionToolbox();
    QImage thumb(QString::fromStdString(target), "JPEG");
    // The file has the size of the whole box, not of the fitted picture. Scaling 200 x 100 by 50 /
    // 200 gives 50 x 25, which leaves bands of about 12 rows above and below: row 5 lies in the
    // upper band and row 25 in the picture. The colour limits leave room for JPEG loss.
    ASSERT_EQ(thumb.size(), QSize(50, 50));
    EXPECT_LT(thumb.pixelColor(25, 5).red(), 40) << "black above the picture";
    EXPECT_GT(thumb.pixelColor(25, 25).red(), 200) << "the red picture, 50 x 25, in the middle";

    VeskTable table(nullptr);
    table.SetTableName("stamps");
    table.Open();
    // FieldByName gives a general field, while the resize call takes a blob field. Casting the
    // address yields null on a mismatch, which the next check catches before the pointer is used.
    auto* field = dynamic_cast<platform::db::TBlobField*>(&table.FieldByName("picture"));
    ASSERT_NE(field, nullptr);
    platform::TMemoryStream stream;
    // The 20 x 10 box has the picture's own 2:1 shape, so no band of the white background is
    // needed; only the size is checked here.
    ASSERT_TRUE(toolbox::ResizeBlobJPEGToStream(field, stream, 20, 10, clWhite));
    QImage streamed;
    ASSERT_TRUE(streamed.loadFromData(reinterpret_cast<const uchar*>(stream.Memory()),
                                      static_cast<int>(stream.Size()), "JPEG"));
    EXPECT_EQ(streamed.size(), QSize(20, 10));
}

}  // namespace
}  // namespace koralind::collection
