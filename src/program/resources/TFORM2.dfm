object Form2: TForm2
  Left = 694
  Top = 435
  BorderStyle = bsSingle
  Caption = 'Form2'
  ClientHeight = 136
  ClientWidth = 189
  Color = clBtnFace
  Font.Charset = SHIFTJIS_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = 'ＭＳ Ｐゴシック'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 12
end
