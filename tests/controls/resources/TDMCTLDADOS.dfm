object dmCtlDados: TdmCtlDados
  OldCreateOrder = False
  OnCreate = DataModuleCreate
  Left = 192
  Top = 107
  Height = 150
  Width = 215
  object cmpConexao: TCtlComponente
  end
end
