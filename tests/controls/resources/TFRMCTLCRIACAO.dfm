object frmCtlCriacao: TfrmCtlCriacao
  Left = 0
  Top = 0
  Width = 300
  Height = 200
  Caption = 'Criação'
  OnCreate = FormCreate
  object panTopo: TPanel
    Left = 0
    Top = 0
    Width = 292
    Height = 41
    Align = alTop
    TabOrder = 0
    object edtNome: TEdit
      Left = 8
      Top = 8
      Width = 121
      Height = 21
      TabOrder = 0
    end
  end
end
