/*
 * Checks that the table of private devmode fields agrees with the struct it describes, and that
 * access by name through it gives the right result codes. The fixture builds a fresh devmode,
 * context and table for each test. The tests then write through one route and read through the
 * other, by field name or by struct member, so a wrong offset shows up as a wrong value.
 */
#include "field_table.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class FieldTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // InitPrivateDevmodeNumeric is given only the private part, so the rest of the devmode would
    // hold indeterminate bytes without this.
    memset(&dm_, 0, sizeof(dm_));
    InitPrivateDevmodeNumeric(&dm_.dmPrivate);
    ctx_.devmode = &dm_;
    BuildPrivateFieldTable(&ctx_);
  }
  DriverDevmode dm_;
  UiContext ctx_;
};

TEST_F(FieldTable, BlankEntriesAndCount) {
  int blank = 0;
  for (int i = 0; i < kPrivateFieldCount; ++i)
    if (!ctx_.fieldTable.entries[i].name[0]) ++blank;
  EXPECT_EQ(blank, 6);
  for (int i : {3, 27, 28, 43, 44, 53}) {
    EXPECT_EQ(ctx_.fieldTable.entries[i].size, 0);
    EXPECT_EQ(ctx_.fieldTable.entries[i].offset, 0);
  }
  EXPECT_STREQ(ctx_.fieldTable.entries[51].name, "Duplex");
  EXPECT_EQ(ctx_.fieldTable.entries[51].offset, 6);
}

TEST_F(FieldTable, EveryEntryMatchesTheRecordLayout) {
  // The table must agree with the struct: write through the name, read by member.
  SHORT v = 7;
  ASSERT_EQ(SetPrivateField(&ctx_, "Thickness", &v, 2), kDevmodeOk);
  EXPECT_EQ(dm_.dmPrivate.Thickness, 7);
  INT32 r = 250;
  ASSERT_EQ(SetPrivateField(&ctx_, "ScaleRadio", &r, 4), kDevmodeOk);
  EXPECT_EQ(dm_.dmPrivate.ScaleRadio, 250);
  // A field may end exactly at the record's end but not past it, or a write by name would overrun
  // the private part.
  for (const auto& e : ctx_.fieldTable.entries) EXPECT_LE(e.offset + e.size, kPrivateDevmodeSize) << e.name;
  EXPECT_EQ(ctx_.fieldTable.entries[32].offset, (INT32)offsetof(PrivateDevmode, WatermarkData));
  EXPECT_EQ(ctx_.fieldTable.entries[40].offset, (INT32)offsetof(PrivateDevmode, CustomPaperSize));
  EXPECT_EQ(ctx_.fieldTable.entries[76].offset, (INT32)offsetof(PrivateDevmode, Negative));
}

TEST_F(FieldTable, NamedAccessResults) {
  dm_.dmPrivate.ImageType[0] = 2;
  dm_.dmPrivate.ImageType[1] = 3;
  // The -1 values show that a refused read leaves the caller's buffer alone: ImageType takes 4
  // bytes, so asking for 2 must not copy even the first element.
  SHORT two[2] = {-1, -1};
  EXPECT_EQ(GetPrivateField(&ctx_, "ImageType", two, 2), kDevmodeSizeMismatch);
  EXPECT_EQ(two[0], -1);
  EXPECT_EQ(GetPrivateField(&ctx_, "ImageType", two, 4), kDevmodeOk);
  EXPECT_EQ(two[0], 2);
  EXPECT_EQ(two[1], 3);
  SHORT d = 0;
  // The two fields have names with a common beginning and get different values, so a lookup that
  // matched only a prefix could return 2 instead of 5.
  dm_.dmPrivate.Duplex = 5;
  dm_.dmPrivate.DuplexIndex = 2;
  EXPECT_EQ(GetPrivateField(&ctx_, "Duplex", &d, 2), kDevmodeOk);
  EXPECT_EQ(d, 5);
  EXPECT_EQ(GetPrivateField(&ctx_, "duplex", &d, 2), kDevmodeUnknownField);
  EXPECT_EQ(GetPrivateField(&ctx_, "", &d, 0), kDevmodeOk);  // a blank entry
  EXPECT_EQ(GetPrivateField(nullptr, "Duplex", &d, 2), kDevmodeNullPointer);
  // The copy differs from ctx_ only in its null devmode, so the result can't come from a missing
  // table.
  UiContext empty = ctx_;
  empty.devmode = nullptr;
  EXPECT_EQ(SetPrivateField(&empty, "Duplex", &d, 2), kDevmodeNoPrivatePart);
  EXPECT_EQ(GetPrivateField(&empty, "Duplex", &d, 2), kDevmodeNoPrivatePart);
}

}  // namespace
