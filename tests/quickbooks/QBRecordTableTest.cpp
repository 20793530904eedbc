// The records' tables: a row added twice, or a mapping name that answers
// from two places in one column, would be shadowed by the first without a
// word (a second Quantity row never read, an item's salesprice taken from
// the wrong price block).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/TextCompare.h"
#include "quickbooks/QBAccount.h"
#include "quickbooks/QBAddress.h"
#include "quickbooks/QBCustomer.h"
#include "quickbooks/QBDataExt.h"
#include "quickbooks/QBDataExtDef.h"
#include "quickbooks/QBInvoice.h"
#include "quickbooks/QBItem.h"
#include "quickbooks/QBPaymentMethod.h"
#include "quickbooks/QBRef.h"
#include "quickbooks/QBSalesReceipt.h"
#include "quickbooks/QBSalesRep.h"
#include "quickbooks/QBSalesTaxCode.h"
#include "quickbooks/QBShipMethod.h"
#include "quickbooks/QBTerms.h"

namespace {

struct TableCase {
    const char* record;
    const QBTable* table;
};

const TableCase kTables[] = {
    {"CQBRef", &CQBRef::kTable},
    {"CQBAddress", &CQBAddress::kTable},
    {"CQBDataExt", &CQBDataExt::kTable},
    {"CQBDataExtDef", &CQBDataExtDef::kTable},
    {"CQBCustomer", &CQBCustomer::kTable},
    {"CQBAccount", &CQBAccount::kTable},
    {"CQBSalesRep", &CQBSalesRep::kTable},
    {"CQBTerms", &CQBTerms::kTable},
    {"CQBPaymentMethod", &CQBPaymentMethod::kTable},
    {"CQBShipMethod", &CQBShipMethod::kTable},
    {"CQBSalesTaxCode", &CQBSalesTaxCode::kTable},
    {"CQBSalesOrPurchase", &CQBSalesOrPurchase::kTable},
    {"CQBSalesAndPurchase", &CQBSalesAndPurchase::kTable},
    {"CQBItemLine", &CQBItemLine::kTable},
    {"CQBItem", &CQBItem::kTable},
    {"CQBInvoice", &CQBInvoice::kTable},
    {"CQBSalesReceipt", &CQBSalesReceipt::kReceiptTable},
};

// Every name a table answers, with the columns it answers in for a get and
// a set; a child row's names are its prefix and its child's names.
struct Answer {
    std::string name;
    unsigned getIn;
    unsigned setIn;
};

void CollectAnswers(const QBTable& table, const std::string& prefix, unsigned getIn, unsigned setIn,
                    std::vector<Answer>* answers)
{
    for (int i = 0; i < table.count; ++i) {
        const QBField& f = table.fields[i];
        if (f.name == nullptr)
            continue;
        if (f.kind == QB_FIELD_CHILD)
            CollectAnswers(*f.child->table, prefix + f.name, getIn & f.getIn, setIn & f.setIn, answers);
        else
            answers->push_back({prefix + f.name, getIn & f.getIn, setIn & f.setIn});
    }
}

TEST(QBRecordTables, EachElementHasOneRow)
{
    for (const TableCase& c : kTables) {
        SCOPED_TRACE(c.record);
        std::vector<const char*> tags;
        if (c.table->block >= 0) {
            const QBTable& block = *c.table->fields[c.table->block].child->table;
            for (int i = 0; i < block.count; ++i)
                tags.push_back(block.fields[i].endTag);
        }
        for (int i = 0; i < c.table->count; ++i) {
            const QBField& f = c.table->fields[i];
            if (f.kind == QB_FIELD_BLOCK || f.kind == QB_FIELD_COMPUTED)
                continue;
            ASSERT_EQ('/', f.endTag[0]) << f.endTag;
            for (const char* seen : tags)
                EXPECT_FALSE(TextEqualsNoCase(seen, f.endTag)) << f.endTag;
            tags.push_back(f.endTag);
        }
    }
}

TEST(QBRecordTables, EachMappingNameAnswersFromOnePlacePerColumn)
{
    for (const TableCase& c : kTables) {
        SCOPED_TRACE(c.record);
        std::vector<Answer> answers;
        CollectAnswers(*c.table, "", QB_ALL_COLUMNS, QB_ALL_COLUMNS, &answers);
        for (size_t i = 0; i < answers.size(); ++i) {
            for (size_t j = i + 1; j < answers.size(); ++j) {
                if (!TextEqualsNoCase(answers[i].name.c_str(), answers[j].name.c_str()))
                    continue;
                SCOPED_TRACE(answers[i].name);
                EXPECT_EQ(0u, answers[i].getIn & answers[j].getIn);
                EXPECT_EQ(0u, answers[i].setIn & answers[j].setIn);
            }
        }
    }
}

}  // namespace
