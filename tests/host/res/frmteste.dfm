object frmTeste: TfrmTeste
  Left = 10
  Top = 10
  Width = 200
  Height = 120
  Caption = 'Teste'
end
