/*
 * Puts up the main window and opens files into it, recording a failure when a step does not work.
 */
#include "EditorFixture.h"

#include <QTest>

std::shared_ptr<TKovaFile> OpenKovaFile(const std::string& Path, const std::string& Resource)
{
  auto File = std::make_shared<TKovaFile>();
  // EXPECT, not ASSERT: a failed open is reported and the file is still returned.
  EXPECT_EQ(File->Open(Path), rcOK) << Path;
  if (!Resource.empty())
    EXPECT_EQ(File->PickResource(Resource), rcOK) << Resource;
  return File;
}

void TEditorFixture::SetUp()
{
  Form = std::make_unique<TfmMurmelo>();
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
}

TDlgRec* TEditorFixture::OpenDocument(const std::shared_ptr<TKovaFile>& File, const std::string& ResName)
{
  Probe::Open(*Form, File, ResName);
  TDlgRec* Rec = Form->DocumentAt(-1);
  EXPECT_TRUE(Rec);
  return Rec;
}

std::shared_ptr<TKovaFile> OpenDlgFixture(const std::string& Name)
{
  return OpenKovaFile(FixturePath("dlg/" + Name));
}
