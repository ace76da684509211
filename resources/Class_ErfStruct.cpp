#include "Class_ErfStruct.h"

#include "Class_GffFile.h"

TErfStruct::TErfStruct(const std::string& Name, const std::string& Ext) : ResRef(Name)
{
  SetResExt(Ext);
}

TErfStruct::~TErfStruct()
{
  // The tree goes first: whoever holds it by reference learns of its end
  // while the resource is still whole.
  Gff.reset();
}

std::unique_ptr<TErfStruct> TErfStruct::CreateFromStream(TStream* Stream, const std::string& Name,
                                                         const std::string& Ext)
{
  std::unique_ptr<TErfStruct> Res(new TErfStruct(Name, Ext));
  Res->SetData(Stream);
  return Res;
}

std::unique_ptr<TErfStruct> TErfStruct::CreateFromShare(TSharedBytes Bytes, const std::string& Name,
                                                        const std::string& Ext)
{
  std::unique_ptr<TErfStruct> Res(new TErfStruct(Name, Ext));
  Res->Data = TSharedMemoryStream(std::move(Bytes));
  return Res;
}

std::unique_ptr<TErfStruct> TErfStruct::CreateFromGff(TGffFile* Gff, const std::string& Name,
                                                      const std::string& Ext)
{
  std::unique_ptr<TErfStruct> Res(new TErfStruct(Name, Ext));
  // A copy through the file format: the caller keeps its own tree, and the
  // copy is exactly what a reader of the saved container will see.
  TMemoryStream Scratch;
  Gff->SaveToStream(&Scratch, nullptr, "", "");
  Res->Gff = std::make_unique<TGffFile>();
  Res->Status = Res->Gff->LoadFromStream(&Scratch, rmFull);
  // Normally the tree is authoritative and the bytes are written at the first
  // flush. Should the copy not read back, the written bytes are the resource:
  // nothing may be saved as an empty resource.
  if (!Res->HasGff()) {
    Res->Data = TSharedMemoryStream(Scratch.Release());
  }
  return Res;
}

void TErfStruct::SetResExt(const std::string& Ext)
{
  ResExt = Ext;
  ResTypeId = ExtToResType(Ext);
}

void TErfStruct::SetData(TStream* Stream)
{
  TMemoryStream Copy;
  if (Stream) {
    const int64_t Position = Stream->GetPosition();
    Copy.CopyFrom(*Stream, 0);
    Stream->SetPosition(Position);
  }
  Data = TSharedMemoryStream(Copy.Release());
}

bool TErfStruct::HasGff() const
{
  return Gff && Gff->Loaded;
}

TResultCode TErfStruct::LoadGff(TGffSharingBudget* Sharing)
{
  if (Gff)
    return Status;
  Gff = std::make_unique<TGffFile>();
  Data.SetPosition(0);
  Status = Gff->LoadFromStream(&Data, rmFull, Sharing);
  return Status;
}
