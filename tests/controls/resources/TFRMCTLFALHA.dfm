object frmCtlFalha: TfrmCtlFalha
  Caption = 'Falha'
  object panUm: TCtlPainelContado
  end
  object edtDois: TEdit
    Cor = clRed
  end
end
