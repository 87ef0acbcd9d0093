/*
 * Checks how library packages and catalogues are parsed from XML text, with no service or files
 * involved. A package holds one add-in or report whose attribute values are Base64 text, while a
 * catalogue lists entries of a requested kind with plain attribute values. The tests feed literal
 * XML to the parsers and compare the fields of the entries they return, or expect EOnlineError
 * when the element is absent or the XML cannot be read.
 */
#include "online/library/library_entry.h"

#include <gtest/gtest.h>

#include "online/protocol/online_error.h"
#include "tests/collection/support/template_text.h"

namespace koralind::online {
namespace {

using collection::testing::Base64;

// The leading space lets several results be joined straight after an element name. Base64 text
// contains no quote or angle bracket, so any value fits inside the single quotes without XML
// escaping.
std::string Attribute(const char* name, const std::string& text) {
    return std::string(" ") + name + "='" + Base64(text) + "'";
}

TEST(AddInPackage, ToolBarAndGlobalFlagsDefaultAndParse) {
    struct TCase {
        std::string attributes;
        std::string tid;
        bool toolBarItem;
        bool global;
    };
    // The default for Global depends on TID: without a TID the add-in is global, with "stamps" it
    // is not, and an explicit attribute overrides both. Flags match "true" in any letter case, so
    // "yes" and "1" read as false.
    const std::vector<TCase> cases = {
        {"", "", true, true},
        {Attribute("TID", "stamps"), "stamps", true, false},
        {Attribute("TID", "stamps") + Attribute("Global", "TRUE"), "stamps", true, true},
        {Attribute("Global", "false") + Attribute("ToolBarItem", "False"), "", false, false},
        {Attribute("ToolBarItem", "yes") + Attribute("Global", "1"), "", false, false},
        {Attribute("ToolBarItem", "true"), "", true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        const auto addIn = ParseAddInPackage("<XML><AddIn" + Attribute("Title", "Tool") +
                                             c.attributes + "/></XML>");
        EXPECT_EQ(addIn->Title, "Tool");
        EXPECT_EQ(addIn->TID, c.tid);
        EXPECT_EQ(addIn->ToolBarItem, c.toolBarItem);
        EXPECT_EQ(addIn->GlobalAddIn, c.global);
    }
}

TEST(Packages, WithoutTheirElementOrUnreadableTheyAreRefused) {
    for (const char* text : {"<XML><AddIn/></XML>", "<XML/>", "<Report/>", "not xml <", ""}) {
        EXPECT_THROW(ParseReportPackage(text), EOnlineError) << text;
    }
    EXPECT_THROW(ParseAddInPackage("<XML><Report/></XML>"), EOnlineError);
    // A report package carries its title in Name, and markup in Script survives because it travels
    // encoded.
    const auto report = ParseReportPackage("<XML><Report" + Attribute("Name", "Plate") +
                                           Attribute("Script", "<b>x</b>") + "/></XML>");
    EXPECT_EQ(report->Title, "Plate");
    EXPECT_EQ(report->Script, "<b>x</b>");
    EXPECT_EQ(report->Author, "");
}

TEST(Catalogue, EntriesOfEachKindWithExactAttributeNames) {
    // LongName titles a template, so the Title beside it is a decoy that must be ignored.
    const std::string xml =
        "<XML><SearchResults>"
        "<Vesks><Vesk LongName='Stamps' Title='not this' Files='a,b' PreviewImage='p' "
        "Description='d' Author='Ann' Email='e' Weblink='w' Note='n'/><Vesk LongName='Coins'/></Vesks>"
        "<Reports><Report Title='Plate' author='lower case is another attribute'/></Reports>"
        "<AddIns><AddIn Title='Tool'/></AddIns>"
        "</SearchResults></XML>";
    const auto templates = ParseCatalogue(xml, TLibraryKind::Templates);
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0]->Title, "Stamps");
    EXPECT_EQ(templates[0]->Files, "a,b");
    // Joined in this order the six values p, d, Ann, e, w and n give "pdAnnewn", so a swapped or
    // missing field changes the result.
    EXPECT_EQ(templates[0]->PreviewImage + templates[0]->Description + templates[0]->Author +
                  templates[0]->Email + templates[0]->Weblink + templates[0]->Note,
              "pdAnnewn");
    EXPECT_FALSE(templates[0]->ImageLoaded);
    EXPECT_EQ(templates[1]->Title, "Coins");
    const auto reports = ParseCatalogue(xml, TLibraryKind::Reports);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->Title, "Plate");
    EXPECT_EQ(reports[0]->Author, "");
    const auto addIns = ParseCatalogue(xml, TLibraryKind::AddIns);
    ASSERT_EQ(addIns.size(), 1u);
    EXPECT_EQ(addIns[0]->Title, "Tool");
    EXPECT_THROW(ParseCatalogue("<XML><SearchResults>", TLibraryKind::Reports), EOnlineError);
}

}  // namespace
}  // namespace koralind::online
