object dtmDBGeral: TdtmDBGeral
  OldCreateOrder = False
  Left = 285
  Top = 161
  Height = 150
  Width = 215
  object adcGeral: TADOConnection
    LoginPrompt = False
  end
  object dtbGeral: TIBDatabase
    DefaultTransaction = ibtGeral
    LoginPrompt = False
    SQLDialect = 3
  end
  object ibtGeral: TIBTransaction
    DefaultDatabase = dtbGeral
    ADOConnection = adcGeral
  end
  object prvEfetivos: TTableProvider
    TableName = 'EFETIVO'
    ADOConnection = adcGeral
    Transaction = ibtGeral
  end
end
