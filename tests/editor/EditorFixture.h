// The one fixture of the main window's tests: a window shown and active, its
// modal windows scripted (TestDialogs.h), and files opened into it as the
// user's Open leaves them. TfmMurmeloProbe is the tests' one way into the
// window's internals.
#pragma once

#include "Form_Murmelo.h"

#include "Class_DlgCommands.h"
#include "Class_DlgDocument.h"
#include "Class_DlgWriter.h"
#include "Class_GffFile.h"
#include "Class_KovaFile.h"
#include "Class_ParamsPanel.h"
#include "Class_TreeCommands.h"
#include "Fixtures.h"
#include "ReferenceDlgWriter.h"
#include "TestDialogs.h"

#include <gtest/gtest.h>

#include <QTreeView>

#include <memory>
#include <string>

struct TfmMurmeloProbe
{
  static TDlgTreeNode* CurNode(TfmMurmelo& Form) { return Form.CurNode(); }
  // The node becomes the current one of the document it belongs to (of the
  // current document for nullptr).
  static void SetCurNode(TfmMurmelo& Form, TDlgTreeNode* Node)
  {
    for (int Tab = 0; TDlgRec* Rec = Form.DocumentAt(Tab); ++Tab)
      if (Node ? Node->Tree() == Rec->Tree.get() : Rec == Form.DocumentAt(-1))
        Rec->SetCurNode(Node);
  }
  static bool& Updating(TfmMurmelo& Form) { return Form.Panel->FUpdating; }
  static QTreeView* CurTree(TfmMurmelo& Form) { return Form.CurrentView(); }
  static TDlgMarks& Marks(TfmMurmelo& Form) { return Form.TreeCommands->Marks(); }
  static void ClearMarks(TfmMurmelo& Form) { Form.ClearMarks(); }
  static int AnimToIndex(uint32_t Value) { return TDlgPanel::AnimToIndex(Value); }
  static int IndexToAnim(int Index) { return TDlgPanel::IndexToAnim(Index); }
  static void EnableDocActions(TfmMurmelo& Form, bool Enabled) { Form.EnableDocActions(Enabled); }
  static void EnableNodeControls(TfmMurmelo& Form, bool Enabled) { Form.EnableNodeControls(Enabled); }
  static void ClearPanel(TfmMurmelo& Form, bool WithDocument) { Form.ClearPanel(WithDocument); }
  static void DlgTabsChange(TfmMurmelo& Form) { Form.DlgTabsChange(); }
  // What choosing a row in the tree does.
  static void Select(TfmMurmelo& Form, TDlgTreeNode* Node) { Form.SelectTreeNode(Node); }
  // Copy or Cut run directly, as the popup's items do: the popup enables them
  // over a link, which the selection alone does not.
  static void Mark(TfmMurmelo& Form, bool Cut)
  {
    Cut ? Form.RunTreeCommand(&TTreeCommands::actCutExecute) : Form.RunTreeCommand(&TTreeCommands::actCopyExecute);
  }
  // The paste handler run directly, whatever the actions' state.
  static void Paste(TfmMurmelo& Form, bool AsLink) { Form.actPasteExecute(AsLink); }
  static void DoubleClick(TfmMurmelo& Form, QTreeView* Tree) { Form.tvDlgDblClick(Tree); }
  static std::unique_ptr<TGffFile> BuildDialogGff(TfmMurmelo&, TDlgRec& Rec)
  {
    return ::BuildDialogGff(*Rec.Tree, Rec.Values);
  }
  static void Execute(TfmMurmelo& Form, TDlgRec& Rec, std::unique_ptr<TDlgCommand> Command)
  {
    Form.PushCommand(Rec, std::move(Command));
  }
  static bool SaveAs(TfmMurmelo& Form, TDlgRec& Rec, const std::string& Name)
  {
    return Form.SaveAsDlgFile(Rec, Name);
  }
  // Closes a tab, offering to save it when it is modified.
  static bool CloseDocument(TfmMurmelo& Form, int TabIndex) { return Form.CloseDocument(TabIndex); }
  // Closed as the user would, without the question.
  static void CloseUnasked(TfmMurmelo& Form, int Tab)
  {
    Form.DocumentAt(Tab)->UndoStack->setClean();
    Form.CloseDocument(Tab);
  }
  // What Open does with a file: the new document current, the tab change run.
  static void Open(TfmMurmelo& Form, const std::shared_ptr<TKovaFile>& File, const std::string& ResName = {})
  {
    Form.LoadDialog(File, ResName);
    Form.SetCurrentTab(Form.DlgTabs->Tabs()->count() - 1);
    Form.DlgTabsChange();
  }
};
using Probe = TfmMurmeloProbe;

// A file opened, failing the test when it cannot be; with Resource, that
// resource of the container picked.
std::shared_ptr<TKovaFile> OpenKovaFile(const std::string& Path, const std::string& Resource = {});
// A conversation file of the fixtures' dlg folder, opened.
std::shared_ptr<TKovaFile> OpenDlgFixture(const std::string& Name);

class TEditorFixture : public ::testing::Test
{
protected:
  // The window, shown and active.
  void SetUp() override;

  // Opens File (its picked resource ResName, when it is a container) as
  // the user's Open leaves it: the last tab, current, its tab change run.
  TDlgRec* OpenDocument(const std::shared_ptr<TKovaFile>& File, const std::string& ResName = {});

  TScriptedDialogs Script;
  std::unique_ptr<TfmMurmelo> Form;
};
