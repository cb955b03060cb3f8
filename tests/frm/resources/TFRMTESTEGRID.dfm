inherited frmTesteGrid: TfrmTesteGrid
  Caption = 'Teste'
  inherited panMenu: TPanel
    inherited lblCodTela: TLabel
      Caption = 'TST00001'
    end
  end
  inherited msgPadrao: TMessages
    Messages.Strings = (
      'Excl|Apagar o registro?')
  end
end
